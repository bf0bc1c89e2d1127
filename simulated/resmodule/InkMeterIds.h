// Resource ids of the ink meters' warning marks, in the model resource
// modules: the module that the status window and the ink-order dialog hand
// to their meters. A meter draws the low family (15000) or the out family
// (15001) in the largest of four sizes that fits it (id, id + 4, id + 8,
// id + 12), each picture with its mask at picture id + 2.
#pragma once

#define IDB_METER_LOW_24          15000  // 24 x 24
#define IDB_METER_OUT_24          15001
#define IDB_METER_LOW_24_MASK     15002
#define IDB_METER_OUT_24_MASK     15003
#define IDB_METER_LOW_16          15004  // 16 x 16
#define IDB_METER_OUT_16          15005
#define IDB_METER_LOW_16_MASK     15006
#define IDB_METER_OUT_16_MASK     15007
#define IDB_METER_LOW_12          15008  // 12 x 12
#define IDB_METER_OUT_12          15009
#define IDB_METER_LOW_12_MASK     15010
#define IDB_METER_OUT_12_MASK     15011
#define IDB_METER_LOW_8           15012  // 8 x 8
#define IDB_METER_OUT_8           15013
#define IDB_METER_LOW_8_MASK      15014
#define IDB_METER_OUT_8_MASK      15015
