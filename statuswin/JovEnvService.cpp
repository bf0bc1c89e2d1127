// The monitor server service of the monitoring preferences: its state in
// the service manager, and the copy of the driver's monitor server program
// that installs ("/IS") or removes ("/R") the service. The copy runs with
// the rights of an administrator, so it lives in a folder that only
// administrators and the system may write.
#include "JovEnvDlg.h"

#include "DriverEnvironment.h"
#include "TraceLog.h"

#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

namespace {

const wchar_t kDefaultServiceName[] = L"KAVRI_PM_RPCV2_02";
// Full control for the system and administrators, read and run for users;
// nothing inherited from the folder above.
const wchar_t kServiceFolderAcl[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

SC_HANDLE OpenLocalServiceManager(DWORD access)
{
    return OpenSCManagerW(nullptr, nullptr, access);
}

CJovEnvDlg::ServiceManagerOpener g_openServiceManager = OpenLocalServiceManager;

// Creates the folder with the protected access list, or puts that list on
// a folder that exists already. False when the folder is not made safe.
bool MakeSafeFolder(const wchar_t* folder)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kServiceFolderAcl, SDDL_REVISION_1, &descriptor,
                                                              nullptr))
        return false;
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
    bool safe = CreateDirectoryW(folder, &attributes) != FALSE;
    if (!safe && GetLastError() == ERROR_ALREADY_EXISTS) {
        const DWORD kind = GetFileAttributesW(folder);
        if (kind != INVALID_FILE_ATTRIBUTES && (kind & FILE_ATTRIBUTE_DIRECTORY) &&
            !(kind & FILE_ATTRIBUTE_REPARSE_POINT)) {
            BOOL present = FALSE, defaulted = FALSE;
            PACL acl = nullptr;
            if (GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted) && present)
                safe = SetNamedSecurityInfoW(const_cast<wchar_t*>(folder), SE_FILE_OBJECT,
                                             DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                             nullptr, nullptr, acl, nullptr) == ERROR_SUCCESS;
        }
    }
    LocalFree(descriptor);
    return safe;
}

bool LastWriteTime(const wchar_t* path, FILETIME* time)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) return false;
    *time = data.ftLastWriteTime;
    return true;
}

} // namespace

void CJovEnvDlg::SetServiceManagerOpener(ServiceManagerOpener opener)
{
    g_openServiceManager = opener ? opener : OpenLocalServiceManager;
}

CWideString CJovEnvDlg::ServiceName() const
{
    return m_serverInternalName.IsEmpty() ? CWideString(kDefaultServiceName) : m_serverInternalName;
}

int CJovEnvDlg::ChkSRP()
{
    CTraceLog trace(L"CJovEnvDlg::ChkSRP");
    const CWideString name = ServiceName();
    trace.Printf(L"ServiceName : %s\n", name.GetText());
    SC_HANDLE manager = g_openServiceManager(SC_MANAGER_CONNECT);
    if (!manager) return -2;
    SC_HANDLE service = OpenServiceW(manager, name, SERVICE_QUERY_STATUS);
    if (!service) {
        CloseServiceHandle(manager);
        return -1;
    }
    SERVICE_STATUS status = {};
    int result = 0;
    if (QueryServiceStatus(service, &status)) result = status.dwCurrentState == SERVICE_RUNNING ? 2 : 1;
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return result;
}

CWideString CJovEnvDlg::GetServiceFolder() const
{
    wchar_t folder[MAX_PATH] = L"";
    if (!m_serverInternalName.IsEmpty()) {
        if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)))
            folder[0] = L'\0';
        if (folder[0]) return CWideString(folder) + L"\\KAVRI" + L"\\QDJ!3 SSRP";
    }
    const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return CWideString();
    return CWideString(folder);
}

bool CJovEnvDlg::ServiceCopyPaths(CWideString& source, CWideString& destination) const
{
    wchar_t program[MAX_PATH] = L"";
    if (!GetServerExePath(program, MAX_PATH, m_driverName, m_modelId, m_printerName) || !program[0]) return false;
    source = program;
    const CWideString folder = GetServiceFolder();
    if (folder.IsEmpty()) return false;
    const int slash = source.FindLastChar(L'\\');
    destination = folder + L"\\" + source.SubStringFrom(slash + 1);
    return destination.GetLength() < MAX_PATH;
}

int CJovEnvDlg::SetSRP(int on)
{
    CTraceLog trace(L"CJovEnvDlg::SetSRP");
    CWideString source, destination;
    if (!ServiceCopyPaths(source, destination)) {
        trace.Printf(L"Source ServiceName : %s\n", source.GetText());
        return -1;
    }
    trace.Printf(L"Source ServiceName : %s\n", source.GetText());
    HANDLE file = CreateFileW(source, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -2;
    CloseHandle(file);
    trace.Printf(L"Destination ServiceName : %s\n", destination.GetText());

    // The program that is run must lie where only administrators can put it.
    const CWideString folder = destination.HeadPart(destination.FindLastChar(L'\\'));
    if (!m_serverInternalName.IsEmpty()) {
        const CWideString parent = folder.HeadPart(folder.FindLastChar(L'\\'));
        CreateDirectoryW(parent, nullptr);
        if (!MakeSafeFolder(folder)) {
            trace.Printf(L"the service folder cannot be made safe (%u)\n", GetLastError());
            return -3;
        }
    }
    if (on == 1 && !CopyFileW(source, destination, FALSE)) {
        trace.Printf(L"CopyFile failed (%u)\n", GetLastError());
        return -4;
    }

    // The path both as the program to start and, quoted, as the command
    // line's first word: no other program can be found at a shorter path.
    CWideString commandLine = L"\"";
    commandLine += destination;
    commandLine += on == 1 ? L"\" /IS" : L"\" /R";
    trace.Printf(L"%s\n", commandLine.GetText());
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    wchar_t* line = commandLine.OpenBuffer(commandLine.GetLength() + 1);
    const BOOL started =
        CreateProcessW(destination, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
    commandLine.CloseBuffer();
    if (!started) return -5;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 1;
}

int CJovEnvDlg::UpdateServiceCopy()
{
    CTraceLog trace(L"CJovEnvDlg::UpdateServiceCopy");
    CWideString source, destination;
    if (!ServiceCopyPaths(source, destination)) return -1;
    FILETIME sourceTime = {};
    HANDLE file = CreateFileW(source, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -3;
    const BOOL timed = GetFileTime(file, nullptr, nullptr, &sourceTime);
    CloseHandle(file);
    if (!timed) return -3;
    // The copy keeps the program's last-write time: an older copy is one
    // of an older program.
    FILETIME copyTime = {};
    if (LastWriteTime(destination, &copyTime) && CompareFileTime(&copyTime, &sourceTime) >= 0) return 0;

    SetSRP(0);
    for (int i = 0; i < 20 && ChkSRP() >= 0; ++i) Sleep(500);
    CopyFileW(source, destination, FALSE);
    SetSRP(1);
    return 1;
}
