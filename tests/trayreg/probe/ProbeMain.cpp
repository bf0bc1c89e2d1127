// test_trayreg_probe icon <printer> <driver> <model>: exit code 10 +
// StartCallingIcon. 2 for anything else.
#include "TrayRegistration.h"

#include <cwchar>

int wmain(int argc, wchar_t** argv)
{
    if (argc == 5 && wcscmp(argv[1], L"icon") == 0)
        return 10 + StartCallingIcon(argv[2], argv[3], argv[4]);
    return 2;
}
