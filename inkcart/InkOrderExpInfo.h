// InkOrderExpInfo: the request with which the ordering back end asks for the
// ink-order dialog. Texts are NUL-terminated wide strings owned by the
// caller; every field is pointer-sized (ten 32-bit fields in the 32-bit
// build, ten 64-bit fields in the 64-bit build).
#pragma once

#include <windows.h>

#include <cstddef>

// Order types: opened by the user, or because an ink reached the first,
// second, third or fourth threshold.
enum InkOrderType {
    kOrderMenu = 3,
    kOrderAuto20 = 4,
    kOrderAuto10 = 5,
    kOrderAuto05 = 6,
    kOrderAuto00 = 7,
};

struct InkOrderExpInfo {
    const wchar_t* printerName;
    const wchar_t* driverName;
    const wchar_t* portName;
    const wchar_t* modelId;
    INT_PTR orderType;
    // Two characters per ink: hexadecimal level, or "NA", "RE", "WE", "CI".
    const wchar_t* inkRemain;
    const wchar_t* orderUrl;
    const wchar_t* inkTankType;
    // Two decimal digits per ink: the meter colour numbers.
    const wchar_t* notifyCodes;
    // Two decimal digits per ink: the printer ink codes.
    const wchar_t* inkCodes;
};

static_assert(sizeof(InkOrderExpInfo) == 10 * sizeof(void*), "ten pointer-sized fields");
static_assert(offsetof(InkOrderExpInfo, orderType) == 4 * sizeof(void*), "order type is the fifth field");
static_assert(offsetof(InkOrderExpInfo, inkCodes) == 9 * sizeof(void*), "ink codes are the tenth field");
