// Ids of the ink-order dialog and of the ink sector graph in the simulated
// model resource module (included from ResIds.h). The dialog's items and
// texts use the numbers the dialog asks for, written out in InkOrder.rc.
#pragma once

#define IDD_INK_ORDER             140

// A dialog with a caption and one place for the sector graph, for the
// graph's tests (no part of the monitor asks for it).
#define IDD_GRAPH_HOST            9220
#define IDC_GRAPH_PLACE           31002
