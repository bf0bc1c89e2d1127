/*
 * Gives a record its nothing-parsed values, both on construction and before it is reused.
 */
#include "InkInfoRecord.h"

InkInfoRecord::InkInfoRecord()
{
    Reset();
}

void InkInfoRecord::Reset()
{
    formatVersion = 0xFF;
    spare = 0xFFFF;
    PDY = 0xFF;
    PDM = 0xFF;
    IC1 = 0xFFFF;
    IC2 = 0xFFFF;
    IK1 = 0xFF;
    IK2 = 0xFF;
    reserved[0] = 0xFF;
    reserved[1] = 0xFF;
    LOG.Clear();
}
