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
// Owned by Administrators; full control for the system and administrators,
// read and run for users; nothing inherited from the folder above.
const wchar_t kServiceFolderSecurity[] = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

SC_HANDLE OpenLocalServiceManager(DWORD access)
{
    return OpenSCManagerW(nullptr, nullptr, access);
}

CJovEnvDlg::ServiceManagerOpener g_openServiceManager = OpenLocalServiceManager;

bool ReadFolderOwner(const wchar_t* folder, PSID owner, DWORD ownerBytes)
{
    PSID found = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(const_cast<wchar_t*>(folder), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &found,
                              nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    const bool copied = found && IsValidSid(found) && CopySid(ownerBytes, owner, found);
    LocalFree(descriptor);
    return copied;
}

CJovEnvDlg::FolderOwnerReader g_readFolderOwner = ReadFolderOwner;

// Makes the folder, owned by Administrators with the protected list. A
// folder that exists already is used only when it is a real folder (no
// link to elsewhere) owned by Administrators or the system; with
// protectExisting its list is then set to the protected one as well. The
// folder above the service folder keeps its list: it holds the driver's
// other shared files, whose rights a change there would reach too, and
// nobody but its trusted owner and the rights it grants can take the
// service folder away from inside it. False when the folder is not safe.
bool MakeSafeFolder(CTraceLog& trace, const wchar_t* folder, bool protectExisting)
{
    PSECURITY_DESCRIPTOR descriptor = CJovEnvDlg::NewServiceFolderSecurity();
    if (!descriptor)
        return false;
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
    bool safe = CreateDirectoryW(folder, &attributes) != FALSE;
    if (!safe && GetLastError() == ERROR_ALREADY_EXISTS) {
        const DWORD kind = GetFileAttributesW(folder);
        BYTE owner[SECURITY_MAX_SID_SIZE] = {};
        if (kind == INVALID_FILE_ATTRIBUTES || !(kind & FILE_ATTRIBUTE_DIRECTORY) ||
            (kind & FILE_ATTRIBUTE_REPARSE_POINT)) {
            trace.Printf(L"not a folder of its own: %s\n", folder);
        } else if (!g_readFolderOwner(folder, owner, sizeof owner) || !CJovEnvDlg::IsTrustedFolderOwner(owner)) {
            trace.Printf(L"the folder belongs to someone else: %s\n", folder);
        } else if (!protectExisting) {
            safe = true;
        } else {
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

void CJovEnvDlg::SetFolderOwnerReader(FolderOwnerReader reader)
{
    g_readFolderOwner = reader ? reader : ReadFolderOwner;
}

PSECURITY_DESCRIPTOR CJovEnvDlg::NewServiceFolderSecurity()
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kServiceFolderSecurity, SDDL_REVISION_1, &descriptor,
                                                              nullptr))
        return nullptr;
    return descriptor;
}

bool CJovEnvDlg::IsTrustedFolderOwner(PSID owner)
{
    if (!owner || !IsValidSid(owner))
        return false;
    return IsWellKnownSid(owner, WinBuiltinAdministratorsSid) || IsWellKnownSid(owner, WinLocalSystemSid);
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
        if (!MakeSafeFolder(trace, parent, false) || !MakeSafeFolder(trace, folder, true)) {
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

    // A folder that is not safe gets no new program either.
    if (SetSRP(0) == -3) return -3;
    for (int i = 0; i < 20 && ChkSRP() >= 0; ++i) Sleep(500);
    CopyFileW(source, destination, FALSE);
    SetSRP(1);
    return 1;
}
