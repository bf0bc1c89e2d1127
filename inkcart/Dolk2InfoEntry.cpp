/*
 * Returns an entry to its default values so it can be refilled.
 */
#include "Dolk2InfoEntry.h"

void Dolk2InfoEntry::Clear()
{
    m1 = 0;
    m2 = 0;
    m4 = 0;
    index = 0;
    stringId.Clear();
}
