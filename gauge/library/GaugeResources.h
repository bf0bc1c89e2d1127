// Resource ids of the control library's user-interface resource set.
#pragma once

#define IDS_GAUGE_INK_METER 100
#define IDS_GAUGE_TRACK_BAR 101
#define IDS_GAUGE_PERCENT 102
#define IDS_GAUGE_INK_LOW 103
#define IDS_GAUGE_INK_OUT 104
#define IDS_GAUGE_INK_UNKNOWN 105
