// The print-job mapping: a named file mapping that the driver's program of
// a printer holds for the life of each job that prints on it. The status
// window only looks for it: while it exists, the window reads the replies
// that the driver's program stores through PrGetStatus instead of asking
// the printer. Its name is this prefix followed by the printer name (the
// port name when there is none) with every '\' replaced by '/'.
#pragma once

inline constexpr wchar_t kPrintJobMappingPrefix[] = L"Z_KTMS_";
