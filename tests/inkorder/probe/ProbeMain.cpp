// Exit code 10 + IsMyTargetPrinter(first argument, printer name); 2 without
// an argument. Tests copy it to where a driver's DepExe points.
#include "OrderKeyHelpers.h"

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return 2;
    return 10 + IsMyTargetPrinter(argv[1], kOrderTargetPrinter);
}
