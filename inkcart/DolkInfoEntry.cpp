/*
 * Resets an entry, so that refilling it leaves no old codes or name.
 */
#include "DolkInfoEntry.h"

void DolkInfoEntry::Clear()
{
    IC1 = 0;
    IC2 = 0;
    name.Clear();
}
