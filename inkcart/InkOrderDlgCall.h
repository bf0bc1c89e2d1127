// CInkOrderDlgCall: runs the ink-order dialog from the model's
// user-interface resource library, which it loads (by full path only) for
// the time of the dialog. ExpInkOrderDoModal runs the dialog with a library
// that is already loaded.
#pragma once

#include "InkOrderExpInfo.h"

#include <windows.h>

class CInkOrderDlgCall {
public:
    CInkOrderDlgCall();
    virtual ~CInkOrderDlgCall();

    // 2 when the path is null, not a full path or the library does not
    // load; else the dialog's result (2 when it was closed, -1 when it
    // could not be made).
    int DoModal(const wchar_t* resourcePath, const InkOrderExpInfo* request);
};

// 2 when either is null or the order data cannot be built; else the
// dialog's result. The printer of the request becomes the monitor state's
// printer; its bitmap library is the monitor state's bitmap module while
// the dialog runs.
int ExpInkOrderDoModal(HINSTANCE resource, const InkOrderExpInfo* request);
