// test_trayreg_probe icon <printer> <driver> <model>: exit code 10 +
// StartCallingIcon.
// test_trayreg_probe docprops <printer> <driver dialog library>: the
// document-settings dialog of the simulated driver (its library loaded by
// full path) in place of the spooler's; exit code 10 +
// CallDocumentProperties.
// 2 for anything else, 3 when the library cannot be used.
#include "DocumentProperties.h"
#include "TrayRegistration.h"

#include <cwchar>

int wmain(int argc, wchar_t** argv)
{
    if (argc == 5 && wcscmp(argv[1], L"icon") == 0)
        return 10 + StartCallingIcon(argv[2], argv[3], argv[4]);
    if (argc == 4 && wcscmp(argv[1], L"docprops") == 0) {
        HMODULE library = LoadLibraryW(argv[3]);
        if (!library)
            return 3;
        DocumentPropertiesServices services = {};
        services.DocumentProperties = reinterpret_cast<decltype(services.DocumentProperties)>(
            reinterpret_cast<void*>(GetProcAddress(library, "SimDocumentProperties")));
        if (!services.DocumentProperties)
            return 3;
        SetDocumentPropertiesServices(&services);
        return 10 + CallDocumentProperties(argv[2]);
    }
    return 2;
}
