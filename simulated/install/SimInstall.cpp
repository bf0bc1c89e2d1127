// jovsim_install.exe: installs the simulated printer driver into the current
// Wine prefix (or Windows installation), so that the monitor finds a driver,
// printers, the driver's data and set-up data files, the model profile and
// the model's libraries exactly where a real driver would put them.
//
// Usage: jovsim_install [--printers <folder of sample printer descriptions>]
//                       [--no-tray-programs]
// (default: the "printers" folder beside this program). Running it again
// renews every file and value and leaves existing printers in place.
// --no-tray-programs leaves out the last step (the tray programs'
// registration and start), for runs that must leave no program behind.
//
// Set-up data values written for the first driver (key path
// "Software\KAVRI\JOV3\Driver\<driver>", answered from the DAT file):
//   InstallPath, ModelID, Profile, ZXAPI32, ZXAPI_VERSION (OS-tagged pair),
//   Z_KICN (tray program), Z_KRUN and Z_KENV (status-window host program),
//   JOVSRV_NAME, JOVSRV_INTERNALNAME, LocalMonitoringTimer,
//   NetworkMonitoringTimer, INKMONITOR_NAME, SAgentType (0),
//   SimDriverDir (DRIVERDIR), SimDatPath (DRIVERDIR + suffix),
//   ProgressDllName (the progress agent's library), DepExe (the ordering
//   program stand-in), SMRT_NUVIRA;
// key path "...\Driver\<driver>\Menu": 920 (the ink-order item, both
// drivers: the driver's ordering program in mode "MENU") and 950 (the
// read-me, first driver only);
// key path "...\Driver\<driver>\InkOrder": InkTankType;
// key path "Software\KAVRI\JOV3\Profile": <model ID> = profile path.
// The second driver differs on purpose: InstallPath with a trailing "\",
// no Profile value (the profile comes from the Profile key path),
// MapFileName, ZXAPI_VERSION 2, no poll periods, no LMW module, a
// settings library without QDDM_Close, the progress agent's library named
// by the data file (ProgressMeterI) instead of the set-up data, and the
// registry-redirect library in a subfolder of the driver files folder,
// its own tray program (jovtray_alt.exe) and ordering program name
// (DepExe), no ordering key, no sound module, and a four-ink model: its
// profile names the resource module jovres2.dll (a status window with four
// ink meters) and holds the cartridge entries (DOLK2, DOLK) that name its
// four inks.
// HKLM "Software\KAVRI\<driver> IO_URL" holds each driver's ordering
// values (INK_OrderURL, INK_IntroURL, INK_SmartURL, EnablePopup,
// Custom_BtnWhereToBuy; kOrderingKeys in SimInstall.h): the first driver's
// with ordering pop-ups on, the second's with addresses and a button text
// of its own and pop-ups off.
//
// Both drivers' data files name the URL module (first GoKavriModuleI32,
// second GoKavriModuleI), copied into the driver files folder.
// Both drivers' data files name the registry-redirect library (QDRGIO01);
// it is copied from beside the installer into the driver files folder. The
// progress agent's job script (jobs.txt beside the installer) goes into the
// first install folder, named by HKLM "Software\JovSim" JobsFile.
//
// Last, as a driver's installer does, each driver's ordering program
// (DepExe) has the installed engine register the driver's printers for the
// tray program (PrIconInstall): every printer gets its monitored-printer
// entry, its autostart value and a running tray program of its model
// family; a missing ordering program or export is reported and the
// installation still succeeds.
#include <windows.h>
#include <winspool.h>

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "SimInstall.h"
#include "ResIds.h"

namespace {

using std::wstring;

// Prints a line (formatted with the Windows meanings of %s) as UTF-8.
void Say(const wchar_t* format, ...)
{
    wchar_t text[2048];
    va_list args;
    va_start(args, format);
    int n = _vsnwprintf(text, 2047, format, args);
    va_end(args);
    text[2047] = L'\0';
    if (n < 0) n = static_cast<int>(wcslen(text));
    char utf8[8192];
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text, n, utf8, sizeof utf8 - 2, nullptr, nullptr);
    utf8[bytes++] = '\n';
    fwrite(utf8, 1, bytes, stdout);
    fflush(stdout);
}

// A failure stops the installation; its message says what and why.
struct InstallError {
    wstring what;
    DWORD code;
};

[[noreturn]] void Fail(const wstring& what, DWORD code = GetLastError())
{
    throw InstallError{what, code};
}

wstring ErrorText(DWORD code)
{
    wchar_t* buffer = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    wstring text = n ? wstring(buffer, n) : L"error " + std::to_wstring(code);
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    return text;
}

wstring Join(const wstring& folder, const wstring& name)
{
    if (folder.empty()) return name;
    if (folder.back() == L'\\') return folder + name;
    return folder + L"\\" + name;
}

bool Exists(const wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void MakeFolders(const wstring& path)
{
    for (size_t i = 3; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == L'\\') {
            wstring part = path.substr(0, i);
            if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
                Fail(L"cannot create the folder " + part);
        }
    }
}

std::vector<char> FileBytes(const wstring& path)
{
    std::vector<char> bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    LARGE_INTEGER size;
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart < (64 << 20)) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        if (!ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) || read != bytes.size())
            bytes.clear();
    }
    CloseHandle(file);
    return bytes;
}

// A file in use (a program of the driver that is running) is left as it is
// when it already holds the same bytes.
void CopyOne(const wstring& from, const wstring& to)
{
    if (CopyFileW(from.c_str(), to.c_str(), FALSE)) return;
    DWORD code = GetLastError();
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED) {
        std::vector<char> source = FileBytes(from);
        if (!source.empty() && source == FileBytes(to)) return;
    }
    Fail(L"cannot copy " + from + L" to " + to, code);
}

// The file names in `folder` matching `pattern` (files only).
std::vector<wstring> ListFiles(const wstring& folder, const wchar_t* pattern)
{
    std::vector<wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(Join(folder, pattern).c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return names;
}

// Writes `text` as single-byte text (the files written here are ASCII;
// anything else is refused rather than written wrongly).
void WriteAsciiFile(const wstring& path, const wstring& text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (wchar_t ch : text) {
        if (ch > 0x7F) Fail(L"not plain ASCII text for " + path, ERROR_INVALID_DATA);
        bytes.push_back(static_cast<char>(ch));
    }
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) Fail(L"cannot write " + path);
    DWORD written = 0;
    BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    DWORD code = GetLastError();
    CloseHandle(file);
    if (!ok || written != bytes.size()) Fail(L"cannot write " + path, code);
}

wstring ExeFolder()
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) Fail(L"cannot find the installer's own folder");
    wstring folder(path, n);
    return folder.substr(0, folder.rfind(L'\\'));
}

// Everything that tells one simulated driver from the other.
struct DriverPlan {
    const wchar_t* driverName;
    const wchar_t* modelId;
    const wchar_t* installFolder;
    const wchar_t* dataFile;
    const wchar_t* datFile;
    const wchar_t* profileFile;
    const wchar_t* prnDll;
    DWORD zxApiVersion;
    bool first; // the first driver has the fuller set of values
};

wstring Quote(const wstring& text)
{
    return L"\"" + text + L"\"";
}

// A quoted field of the set-up data file whose text holds double quotes:
// each is written twice.
wstring DatQuote(const wstring& text)
{
    wstring doubled;
    for (wchar_t c : text) {
        doubled += c;
        if (c == L'"') doubled += c;
    }
    return Quote(doubled);
}

// The driver's ordering program (its DepExe).
wstring OrderProgramOf(const DriverPlan& plan)
{
    return plan.first ? Join(plan.installFolder, JovSim::kOrderProgram) : JovSim::kOrderProgram2;
}

// The set-up data file: an [Install] section of REGPATH and REGENTER lines,
// single-byte text with LF line ends.
wstring DatFileText(const DriverPlan& plan)
{
    const wstring driverKey = wstring(L"HKEY_LOCAL_MACHINE\\Software\\KAVRI\\JOV3\\Driver\\") + plan.driverName;
    const wstring folder = plan.installFolder;
    wstring t;
    t += L"; Set-up data of the simulated driver ";
    t += plan.driverName;
    t += L".\n; Only [Install] counts; REGENTER lines refer to REGPATH names.\n";
    t += L"[Install]\n";
    t += L"REGPATH = DRV, " + Quote(driverKey) + L"\n";
    t += L"REGPATH = PRF, \"HKEY_LOCAL_MACHINE\\Software\\KAVRI\\JOV3\\Profile\"\n";
    t += L"REGPATH = INK, " + Quote(driverKey + L"\\InkOrder") + L"\n";
    t += L"REGPATH = MENU, " + Quote(driverKey + L"\\Menu") + L"\n";
    if (plan.first) {
        t += L"REGENTER = DRV, \"InstallPath\", " + Quote(folder) + L"\n";
        t += L"REGENTER = DRV, \"Profile\", " + Quote(Join(folder, plan.profileFile)) + L"\n";
    } else {
        // With a trailing backslash, and no Profile value: found through PRF.
        t += L"REGENTER = DRV, \"InstallPath\", " + Quote(folder + L"\\") + L"\n";
    }
    t += L"REGENTER = DRV, \"ModelID\", " + Quote(plan.modelId) + L"\n";
    t += L"REGENTER = PRF, " + Quote(plan.modelId) + L", " + Quote(Join(folder, plan.profileFile)) + L"\n";
    t += L"REGENTER = DRV, \"ZXAPI32\", " + Quote(JovSim::kZxApi32Value) + L"\n";
    // An OS-tagged pair: on Windows NT only the second line applies.
    t += L"REGENTER = DRV, \"ZXAPI_VERSION\", 1, WIN9X\n";
    t += L"REGENTER = DRV, \"ZXAPI_VERSION\", " + std::to_wstring(plan.zxApiVersion) + L", WINNT, WIN2000\n";
    t += L"REGENTER = DRV, \"Z_KICN\", " + Quote(Join(folder, plan.first ? JovSim::kTrayExe : JovSim::kTrayExe2)) + L"\n";
    t += L"REGENTER = DRV, \"Z_KRUN\", " + Quote(Join(folder, L"vormrun.exe")) + L"\n";
    t += L"REGENTER = DRV, \"Z_KENV\", " + Quote(Join(folder, L"vormrun.exe")) + L"\n";
    t += L"REGENTER = DRV, \"JOVSRV_NAME\", \"vormsrv.exe\"\n";
    t += L"REGENTER = DRV, \"JOVSRV_INTERNALNAME\", \"KAVRI_PM_RPCV2_02\"\n";
    t += L"REGENTER = DRV, \"SAgentType\", 0          ; no status agent for shared printers\n";
    t += L"REGENTER = INK, \"InkTankType\", \"1\"\n";
    if (plan.first) {
        t += L"REGENTER = DRV, \"LocalMonitoringTimer\", \"5\"\n";
        t += L"REGENTER = DRV, \"NetworkMonitoringTimer\", \"30\"\n";
        t += L"REGENTER = DRV, \"INKMONITOR_NAME\", " + Quote(Join(folder, L"vorminkm.exe")) + L"\n";
        t += L"REGENTER = DRV, \"SimDriverDir\", DRIVERDIR\n";
        t += L"REGENTER = DRV, \"SimDatPath\", DRIVERDIR+" + Quote(wstring(L"\\") + plan.datFile) + L"\n";
        t += L"REGENTER = DRV, \"ProgressDllName\", " + Quote(JovSim::kProgressDll) + L"\n";
        t += L"REGENTER = DRV, \"DepExe\", " + Quote(Join(folder, JovSim::kOrderProgram)) + L"\n";
        t += L"REGENTER = DRV, \"SMRT_NUVIRA\", " + Quote(Join(folder, JovSim::kSmartNuviraDll)) + L"\n";
        // The read-me (id 950 and up: program "|" arguments, opened by the
        // shell). No "Separators": the tray program puts one before the
        // first extended item on its own.
        t += L"REGENTER = MENU, \"950\", " + Quote(L"notepad.exe|" + Join(folder, L"readme.txt")) + L"\n";
    } else {
        t += L"REGENTER = DRV, \"MapFileName\", " + Quote(JovSim::kMapFileName2) + L"\n";
        t += L"REGENTER = DRV, \"DepExe\", " + Quote(JovSim::kOrderProgram2) + L"\n";
    }
    // The ink-order item: the driver's ordering program (as DepExe names
    // it, so that the tray program knows the item) in mode "MENU"; an item
    // below 950 gets the printer's data in a command file after these
    // arguments.
    t += L"REGENTER = MENU, " + Quote(std::to_wstring(IDM_TRAY_INK_ORDER)) + L", " +
         DatQuote(Quote(OrderProgramOf(plan)) + L" /T " + Quote(L"MENU")) + L"\n";
    t += L"\n[Uninstall]\n; not read: only the [Install] section counts\n";
    t += L"REGENTER = DRV, \"ModelID\", \"NOT-THIS-ONE\"\n";
    return t;
}

// The driver data file: a profile-format file whose section "User Mode
// Printer Driver Information" names the driver's further files.
wstring DataFileText(const DriverPlan& plan)
{
    wstring t;
    t += L"; Driver data file of the simulated driver.\r\n";
    t += L"[" + wstring(JovSim::kDataFileSection) + L"]\r\n";
    t += L"SADatI=" + wstring(plan.datFile) + L"\r\n";
    t += L"QDRGIO01=" + wstring(plan.first ? JovSim::kDrvRegIoValue : JovSim::kDrvRegIoValue2) + L"\r\n";
    if (plan.first) {
        t += L"LMWModuleI=" + wstring(JovSim::kLmwModule) + L"\r\n";
        t += L"JOV3UIRESModuleI=ui\\" + wstring(JovSim::kResDll) + L"\r\n";
        t += L"HelpFileI=" + wstring(JovSim::kHelpFile) + L"\r\n";
    } else {
        t += L"ProgressMeterI=" + wstring(JovSim::kProgressDll) + L"\r\n";
    }
    t += L"ModelNameI=" + wstring(plan.modelId) + L"\r\n";
    t += wstring(plan.first ? L"GoKavriModuleI32=" : L"GoKavriModuleI=") + JovSim::kGoKavriDll + L"\r\n";
    t += L"\r\n[" + wstring(plan.driverName) + L"]\r\n";
    t += L"52=" + wstring(plan.datFile) + L",1\r\n";
    t += L"DeviceName=" + wstring(plan.modelId) + L"\r\n";
    // Cartridge texts per cartridge type, shown after the model's display
    // strings. A black takes either of two cartridges, written "J16/J26" as
    // a line of text reads it; the meter labels and the ink-order dialog put
    // each number on a line of its own.
    t += L"\r\n[InkInfo]\r\n";
    t += L"BK=J10 Black\r\nCY=J11 Cyan\r\nMA=J12 Magenta\r\nYE=J13 Yellow\r\n";
    t += L"LC=J14 Light Cyan\r\nLM=J15 Light Magenta\r\nPK=J16/J26\r\n";
    t += L"LK=J17 Light Black\r\nMK=J18/J28\r\nLLK=J19 Light Light Black\r\n";
    return t;
}

// A profile entry's value as the cartridge entries store it: each character
// as two hexadecimal digits.
wstring HexText(const wstring& text)
{
    static const wchar_t digits[] = L"0123456789ABCDEF";
    wstring out;
    for (wchar_t c : text) {
        out += digits[(c >> 4) & 15];
        out += digits[c & 15];
    }
    return out;
}

// The model profile: the model's section, the [Language] list and one
// section per language.
wstring ProfileText(const DriverPlan& plan)
{
    wstring t;
    t += L"; Model profile of " + wstring(plan.modelId) + L".\r\n";
    t += L"[" + wstring(plan.modelId) + L"]\r\n";
    t += L"PrnDll=" + wstring(plan.prnDll) + L"\r\n";
    t += L"BmpDll=" + wstring(JovSim::kBmpDll) + L"\r\n";
    t += L"DRVNAME=" + wstring(plan.driverName) + L"\r\n";
    t += plan.first ? L"QDJVER=1.00\r\n" : L"QDJVER=2.10\r\n";
    t += L"QDJTYPE=STANDARD\r\n";
    // The first model holds the family's eight cartridges, each at its
    // position (light inks at 0-3, black, cyan, magenta and yellow at 4-7);
    // the second keeps four.
    t += plan.first ? L"INKCOLORNUM=8\r\n" : L"INKCOLORNUM=4\r\n";
    t += L"SetupUtility=0\r\nLanguage=1\r\nSendRScommand=0\r\n";
    // The model's utility library (maintenance functions) in the install folder.
    if (plan.first) t += L"UTILITY=jovuty.dll\r\n";
    t += L"CommErrDisableTime=0\r\n";
    t += plan.first ? L"MaintenanceTankNum=1\r\n" : L"MaintenanceTankNum=0\r\n";
    t += L"InkTankViewCtrl=0\r\nEnableStatUrl=0\r\nEnableGetStatusErr=0\r\nSupportDialog=0\r\n";
    t += L"BuyInkMsgDlg=1\r\nShutOffDefON=0\r\n";
    t += L"SoundNotifyEnable=1\r\nTrayIconEnable=1\r\nTrayIconSelected=0\r\n";
    if (plan.first) {
        // Notification classes of the preferences list and their defaults.
        t += L"ITEMNUM=5\r\nITEM012=1\r\nITEM011=1\r\nITEM009=0\r\nITEM501=1\r\nITEM013=0\r\n";
    } else {
        // The item count between the item lines.
        t += L"ITEM012=1\r\nITEMNUM=2\r\nITEM011=0\r\n";
    }
    t += L"\r\n[DOLK]\r\nIInum=0\r\nMKIWT=0\r\n";
    if (!plan.first) {
        // The four-ink model reports black, cyan, magenta and yellow at
        // slots 0-3, where the family's cartridge rows (made for the eight
        // positions) know other inks: its cartridge entries name them. A
        // DOLK2 entry (ink code, 0, match byte 255 for a reply without
        // extra bytes, slot, DOLK key) points to the DOLK entry (chip
        // codes, cartridge text); both are stored as hexadecimal text.
        static const struct {
            int code;
            int slot;
            const wchar_t* key;
            const wchar_t* text;
        } cartridges[] = {
            {0x01, 0, L"BLACK00", L"3001,3101,J30 Black"},
            {0x03, 1, L"COLOR00", L"3003,3103,J31 Cyan"},
            {0x04, 2, L"COLOR01", L"3004,3104,J32 Magenta"},
            {0x05, 3, L"COLOR02", L"3005,3105,J33 Yellow"},
        };
        for (const auto& c : cartridges)
            t += wstring(c.key) + L"=" + HexText(c.text) + L"\r\n";
        t += L"\r\n[DOLK2]\r\n";
        int n = 0;
        for (const auto& c : cartridges) {
            wchar_t key[8];
            _snwprintf(key, 8, L"%03d", n++);
            key[7] = L'\0';
            t += wstring(key) + L"=" +
                 HexText(std::to_wstring(c.code) + L",0,255," + std::to_wstring(c.slot) + L"," + c.key) + L"\r\n";
        }
    }
    t += L"\r\n[Language]\r\n";
    if (plan.first) {
        // The Japanese module is not installed: Japanese users get English.
        t += L"JPN=0x11,0x01\r\nENU=0x09,0x01\r\n";
        t += L"\r\n[JPN]\r\nResDll=jovres_jp.dll\r\nVifHelpFile=HelpFileI\r\nSOUND=1\r\n";
        t += L"WAVRES=" + wstring(JovSim::kSoundDll) + L"\r\n";
        t += L"\r\n[ENU]\r\nResDll=" + wstring(JovSim::kResDll) + L"\r\nVifHelpFile=HelpFileI\r\nSOUND=1\r\n";
        t += L"WAVRES=" + wstring(JovSim::kSoundDll) + L"\r\n";
    } else {
        t += L"DEU=0x07,0x01\r\nENG=0x09,0x02\r\n";
        t += L"\r\n[DEU]\r\nResDll=jovres_de.dll\r\nSOUND=0\r\n";
        t += L"\r\n[ENG]\r\nResDll=" + wstring(JovSim::kResDll2) + L"\r\nSOUND=0\r\n";
    }
    return t;
}

wstring DriverDirectory()
{
    wchar_t dir[MAX_PATH];
    DWORD needed = 0;
    if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(dir), sizeof dir, &needed))
        Fail(L"cannot find the spooler's driver directory");
    return dir;
}

// One of the system's own printer drivers, whose driver and configuration
// files the simulated drivers use: Wine keeps its PostScript driver in the
// version-3 folder of the driver directory.
wstring SystemDriverFile(const wstring& driverDir)
{
    wchar_t system[MAX_PATH];
    UINT n = GetSystemDirectoryW(system, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) Fail(L"cannot find the system folder");
    for (const wstring& path : {Join(driverDir, L"3\\wineps.drv"), Join(system, L"wineps.drv"), Join(system, L"unidrv.dll")}) {
        if (Exists(path)) return path;
    }
    Fail(L"no built-in printer driver (wineps.drv) in the driver directory or the system folder", ERROR_FILE_NOT_FOUND);
}

// The installed driver's data file as the spooler reports it ("" when the
// driver is not installed).
wstring InstalledDataFile(const wchar_t* driverName)
{
    DWORD needed = 0, count = 0;
    EnumPrinterDriversW(nullptr, nullptr, 3, nullptr, 0, &needed, &count);
    if (needed == 0) return L"";
    std::vector<BYTE> buffer(needed);
    if (!EnumPrinterDriversW(nullptr, nullptr, 3, buffer.data(), needed, &needed, &count)) return L"";
    auto* info = reinterpret_cast<DRIVER_INFO_3W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
        if (info[i].pName && lstrcmpiW(info[i].pName, driverName) == 0) return info[i].pDataFile ? info[i].pDataFile : L"";
    }
    return L"";
}

void InstallDriver(const DriverPlan& plan, const wstring& staging, const wstring& driverDir, const wstring& exeFolder)
{
    // A copy of the built-in driver as the source, so that the spooler never
    // copies a file onto itself.
    const wstring system = Join(staging, L"wineps.drv");
    CopyOne(SystemDriverFile(driverDir), system);
    const wstring dataSource = Join(staging, plan.dataFile);
    const wstring datSource = Join(staging, plan.datFile);
    const wstring helpSource = Join(staging, plan.first ? L"jovsim1.chm" : L"jovsim2.chm");
    WriteAsciiFile(dataSource, DataFileText(plan));
    WriteAsciiFile(datSource, DatFileText(plan));
    WriteAsciiFile(helpSource, L"Help of the simulated printer driver.\r\n");

    // The set-up data file and the registry-redirect library go with the
    // driver into the driver directory.
    std::vector<wstring> dependents{datSource};
    const wstring redirect = Join(exeFolder, JovSim::kDrvRegIoDll);
    if (Exists(redirect)) dependents.push_back(redirect);
    std::wstring multi;
    for (const wstring& d : dependents) {
        multi += d;
        multi.push_back(L'\0');
    }
    multi.push_back(L'\0');

    DRIVER_INFO_3W info = {};
    info.cVersion = 3;
    info.pName = const_cast<wchar_t*>(plan.driverName);
    info.pEnvironment = nullptr;
    info.pDriverPath = const_cast<wchar_t*>(system.c_str());
    info.pDataFile = const_cast<wchar_t*>(dataSource.c_str());
    info.pConfigFile = const_cast<wchar_t*>(system.c_str());
    info.pHelpFile = const_cast<wchar_t*>(helpSource.c_str());
    info.pDependentFiles = &multi[0];
    info.pMonitorName = nullptr;
    info.pDefaultDataType = const_cast<wchar_t*>(L"RAW");

    if (AddPrinterDriverExW(nullptr, 3, reinterpret_cast<BYTE*>(&info), APD_COPY_NEW_FILES)) {
        Say(L"driver \"%s\" added", plan.driverName);
    } else {
        DWORD code = GetLastError();
        if (InstalledDataFile(plan.driverName).empty())
            Fail(wstring(L"cannot add the printer driver \"") + plan.driverName + L"\"", code);
        Say(L"driver \"%s\" already installed", plan.driverName);
    }

    // Whatever the spooler copied or kept, the driver directory gets the
    // current files (a second run renews them).
    wstring installedData = InstalledDataFile(plan.driverName);
    if (installedData.empty()) Fail(wstring(L"the driver \"") + plan.driverName + L"\" has no data file", ERROR_FILE_NOT_FOUND);
    const wstring versionDir = installedData.substr(0, installedData.rfind(L'\\'));
    CopyOne(dataSource, installedData);
    std::vector<wstring> renewed = dependents;
    renewed.push_back(helpSource);
    for (const wstring& d : renewed) CopyOne(d, Join(versionDir, d.substr(d.rfind(L'\\') + 1)));
    // The second driver names the registry-redirect library below the
    // driver files folder; the spooler copies files flat, so put it there.
    if (!plan.first && Exists(redirect)) {
        const wstring target = Join(versionDir, JovSim::kDrvRegIoValue2);
        MakeFolders(target.substr(0, target.rfind(L'\\')));
        CopyOne(redirect, target);
        Say(L"  registry-redirect library %s", target.c_str());
    }
    // The URL module that the data file names lies beside it.
    const wstring urlModule = Join(exeFolder, JovSim::kGoKavriDll);
    if (Exists(urlModule)) CopyOne(urlModule, Join(versionDir, JovSim::kGoKavriDll));
    Say(L"  data file %s", installedData.c_str());
    Say(L"  set-up data file %s", Join(versionDir, plan.datFile).c_str());
}

// The printer's driver name, "" when the printer does not exist.
wstring PrinterDriver(const wchar_t* printer)
{
    HANDLE handle = nullptr;
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!OpenPrinterW(const_cast<wchar_t*>(printer), &handle, &defaults)) return L"";
    DWORD needed = 0;
    GetPrinterW(handle, 2, nullptr, 0, &needed);
    wstring driver;
    if (needed) {
        std::vector<BYTE> buffer(needed);
        if (GetPrinterW(handle, 2, buffer.data(), needed, &needed)) {
            auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
            if (info->pDriverName) driver = info->pDriverName;
        }
    }
    ClosePrinter(handle);
    return driver;
}

void AddOnePrinter(const wchar_t* printer, const wchar_t* driver)
{
    wstring current = PrinterDriver(printer);
    if (!current.empty()) {
        if (lstrcmpiW(current.c_str(), driver) == 0) {
            Say(L"printer \"%s\" already installed", printer);
            return;
        }
        // A printer of that name on another driver: replace it.
        HANDLE handle = nullptr;
        PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
        if (!OpenPrinterW(const_cast<wchar_t*>(printer), &handle, &defaults) || !DeletePrinter(handle)) {
            DWORD code = GetLastError();
            if (handle) ClosePrinter(handle);
            Fail(wstring(L"cannot replace the printer \"") + printer + L"\" of the driver \"" + current + L"\"", code);
        }
        ClosePrinter(handle);
    }
    PRINTER_INFO_2W info = {};
    info.pPrinterName = const_cast<wchar_t*>(printer);
    info.pPortName = const_cast<wchar_t*>(JovSim::kPortName);
    info.pDriverName = const_cast<wchar_t*>(driver);
    info.pPrintProcessor = const_cast<wchar_t*>(JovSim::kPrintProcessor);
    info.pDatatype = const_cast<wchar_t*>(L"RAW");
    info.pComment = const_cast<wchar_t*>(L"Simulated printer for the status monitor");
    info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
    if (!added) Fail(wstring(L"cannot add the printer \"") + printer + L"\"");
    ClosePrinter(added);
    Say(L"printer \"%s\" added on \"%s\"", printer, driver);
}

void SetString(HKEY key, const wchar_t* name, const wstring& value)
{
    LONG rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    if (rc != ERROR_SUCCESS) Fail(wstring(L"cannot write the registry value ") + name, rc);
}

void SetDword(HKEY key, const wchar_t* name, DWORD value)
{
    LONG rc = RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    if (rc != ERROR_SUCCESS) Fail(wstring(L"cannot write the registry value ") + name, rc);
}

HKEY CreateMachineKey(const wstring& path)
{
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) Fail(L"cannot create the registry key HKLM\\" + path, rc);
    return key;
}

void WriteRegistry(const std::vector<DriverPlan>& plans, const wstring& jobsFile)
{
    HKEY sim = CreateMachineKey(JovSim::kSimRegKey);
    SetString(sim, JovSim::kPrinterFileValue, Join(JovSim::kPrintersFolder, JovSim::kPrinterFileName));
    Say(L"HKLM\\%s\\%s = %s", JovSim::kSimRegKey, JovSim::kPrinterFileValue,
        Join(JovSim::kPrintersFolder, JovSim::kPrinterFileName).c_str());
    if (!jobsFile.empty()) {
        SetString(sim, JovSim::kJobsFileValue, jobsFile);
        Say(L"HKLM\\%s\\%s = %s", JovSim::kSimRegKey, JovSim::kJobsFileValue, jobsFile.c_str());
    }
    RegCloseKey(sim);

    // The few values that readers take from the real registry.
    for (const DriverPlan& plan : plans) {
        HKEY key = CreateMachineKey(wstring(L"Software\\KAVRI\\JOV3\\Driver\\") + plan.driverName);
        SetString(key, L"ZXAPI32", JovSim::kZxApiDll);
        SetDword(key, L"SAgentType", 0);
        SetString(key, L"ADDNETWORK_NAME", L"");
        RegCloseKey(key);
    }

    // Each driver's ordering key, with values of its own.
    for (const JovSim::OrderingKey& values : JovSim::kOrderingKeys) {
        HKEY order = CreateMachineKey(wstring(L"Software\\KAVRI\\") + values.driver + L" IO_URL");
        SetString(order, L"INK_OrderURL", values.orderUrl);
        SetString(order, L"INK_IntroURL", values.introUrl);
        SetString(order, L"INK_SmartURL", values.smartUrl);
        SetDword(order, L"EnablePopup", values.enablePopup);
        SetString(order, L"Custom_BtnWhereToBuy", values.whereToBuy);
        RegCloseKey(order);
    }
}

// The tray programs started from the install folders end before their
// files are renewed, as a driver's installer stops its monitor first (the
// printers' entries and autostart values stay; the registration at the end
// starts them again).
void EndTrayPrograms(const std::vector<wstring>& folders)
{
    std::vector<HANDLE> ending;
    for (HWND window = FindWindowExW(nullptr, nullptr, L"TrayIconWClass", L"JOV3 TrayIcon"); window;
         window = FindWindowExW(nullptr, window, L"TrayIconWClass", L"JOV3 TrayIcon")) {
        DWORD id = 0;
        GetWindowThreadProcessId(window, &id);
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, id);
        if (!process) continue;
        wchar_t path[MAX_PATH] = L"";
        DWORD size = MAX_PATH;
        bool ours = false;
        if (QueryFullProcessImageNameW(process, 0, path, &size)) {
            for (const wstring& folder : folders)
                ours = ours || (size > folder.size() && _wcsnicmp(path, folder.c_str(), folder.size()) == 0 &&
                                path[folder.size()] == L'\\');
        }
        if (ours && PostMessageW(window, WM_CLOSE, 0, 0))
            ending.push_back(process);
        else
            CloseHandle(process);
    }
    for (HANDLE process : ending) {
        WaitForSingleObject(process, 15000);
        CloseHandle(process);
    }
    if (!ending.empty()) Say(L"ended %d running tray programs", static_cast<int>(ending.size()));
}

// Copies what the simulated driver ships from beside the installer into an
// install folder: the product's programs and libraries and the stand-ins
// that they and the driver's own programs use at run time. The test
// programs and test-only libraries built beside it stay there. The second
// driver gets the settings library without QDDM_Close and the ordering
// program under its own name (its DepExe).
void CopyBinaries(const wstring& exeFolder, const DriverPlan& plan)
{
    int copied = 0;
    for (const wchar_t* name : JovSim::kShippedFiles) {
        wstring from = Join(exeFolder, name);
        wstring to = Join(plan.installFolder, name);
        if (!plan.first && lstrcmpiW(name, JovSim::kSettingsLib) == 0)
            from = Join(exeFolder, JovSim::kSettingsLibNoClose);
        if (!plan.first && lstrcmpiW(name, JovSim::kOrderProgram) == 0)
            to = JovSim::kOrderProgram2;
        if (!Exists(from)) Fail(L"the shipped file " + from + L" is missing beside the installer", ERROR_FILE_NOT_FOUND);
        CopyOne(from, to);
        ++copied;
    }
    Say(L"copied %d files into %s", copied, plan.installFolder);
}

// The last step of a driver's installer: the driver's own ordering program
// (DepExe, the one program the engine's tray registration serves) calls
// the installed engine's PrIconInstall, which registers every printer of
// the driver for the tray program (monitored entry, autostart value) and
// starts one tray program per printer. A driver whose ordering program is
// not installed, or an engine without the export, is said and skipped: the
// rest of the installation stands.
void RegisterTrayPrograms(const DriverPlan& plan)
{
    const wstring order = plan.first ? Join(plan.installFolder, JovSim::kOrderProgram) : JovSim::kOrderProgram2;
    const wstring engine = Join(plan.installFolder, plan.prnDll);
    if (!Exists(order)) {
        Say(L"tray programs of \"%s\" not registered: its ordering program %s is not installed", plan.driverName,
            order.c_str());
        return;
    }
    wstring line = Quote(order) + L" /I " + Quote(engine) + L" " + Quote(plan.driverName) + L" " + Quote(plan.modelId);
    // The tray programs it starts run on after the installation: they get
    // no handle of the installer's output.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    if (nul != INVALID_HANDLE_VALUE) {
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = si.hStdOutput = si.hStdError = nul;
    }
    PROCESS_INFORMATION pi = {};
    BOOL started = CreateProcessW(nullptr, &line[0], nullptr, nullptr, nul != INVALID_HANDLE_VALUE, CREATE_NO_WINDOW,
                                  nullptr, nullptr, &si, &pi);
    if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
    if (!started) {
        Say(L"tray programs of \"%s\" not registered: %s does not start (%s)", plan.driverName, order.c_str(),
            ErrorText(GetLastError()).c_str());
        return;
    }
    CloseHandle(pi.hThread);
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(pi.hProcess, 120000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    if (code >= 10 && code != STILL_ACTIVE)
        Say(L"tray programs of \"%s\" registered and started (PrIconInstall: %d)", plan.driverName,
            static_cast<int>(code) - 10);
    else if (code == 3)
        Say(L"tray programs of \"%s\" not registered: the engine %s has no export PrIconInstall", plan.driverName,
            engine.c_str());
    else
        Say(L"tray programs of \"%s\" not registered: %s ended with %u", plan.driverName, order.c_str(),
            static_cast<unsigned>(code));
}

int Run(int argc, wchar_t** argv)
{
    const wstring exeFolder = ExeFolder();
    wstring printersSource = Join(exeFolder, L"printers");
    bool trays = true;
    for (int i = 1; i < argc; ++i) {
        if (wcscmp(argv[i], L"--no-tray-programs") == 0) {
            trays = false;
        } else if (wcscmp(argv[i], L"--printers") == 0 && i + 1 < argc) {
            // A folder named on purpose must be there (the default may not be).
            printersSource = argv[++i];
            if (!(GetFileAttributesW(printersSource.c_str()) & FILE_ATTRIBUTE_DIRECTORY) || !Exists(printersSource))
                Fail(L"the folder of printer descriptions " + printersSource + L" does not exist", ERROR_PATH_NOT_FOUND);
        } else {
            Say(L"usage: jovsim_install [--printers <folder>] [--no-tray-programs]");
            return 2;
        }
    }

    for (const wchar_t* required : {JovSim::kResDll, JovSim::kBmpDll, JovSim::kLmwModule, JovSim::kSettingsLib,
                                    JovSim::kSettingsLibNoClose}) {
        if (!Exists(Join(exeFolder, required)))
            Fail(wstring(L"the stand-in library ") + required + L" is missing beside the installer", ERROR_FILE_NOT_FOUND);
    }

    std::vector<DriverPlan> plans = {
        {JovSim::kDriverName, JovSim::kModelId, JovSim::kInstallFolder, JovSim::kDataFile, JovSim::kDatFile,
         JovSim::kProfileFile, JovSim::kPrnDll, JovSim::kZxApiVersion, true},
        {JovSim::kDriverName2, JovSim::kModelId2, JovSim::kInstallFolder2, JovSim::kDataFile2, JovSim::kDatFile2,
         JovSim::kProfileFile2, JovSim::kPrnDll2, JovSim::kZxApiVersion2, false},
    };

    EndTrayPrograms({JovSim::kInstallFolder, JovSim::kInstallFolder2});
    const wstring driverDir = DriverDirectory();
    Say(L"driver directory %s", driverDir.c_str());
    for (const DriverPlan& plan : plans) {
        const wstring folder = plan.installFolder;
        const wstring staging = Join(folder, L"driver");
        MakeFolders(staging);
        CopyBinaries(exeFolder, plan);
        if (plan.first) {
            // The copy of the resource module that the LMW module names.
            MakeFolders(Join(folder, L"ui"));
            CopyOne(Join(exeFolder, JovSim::kResDll), Join(Join(folder, L"ui"), JovSim::kResDll));
        }
        WriteAsciiFile(Join(folder, plan.profileFile), ProfileText(plan));
        WriteAsciiFile(Join(folder, L"readme.txt"),
                       wstring(L"Simulated printer driver ") + plan.driverName + L" for the status monitor.\r\n");
        Say(L"model profile %s", Join(folder, plan.profileFile).c_str());
        InstallDriver(plan, staging, driverDir, exeFolder);
        for (const JovSim::InstalledPrinter& printer : JovSim::kInstalledPrinters)
            if (lstrcmpiW(printer.driver, plan.driverName) == 0) AddOnePrinter(printer.printer, plan.driverName);
    }

    MakeFolders(JovSim::kPrintersFolder);
    std::vector<wstring> samples = ListFiles(printersSource, L"*.txt");
    for (const wstring& name : samples) CopyOne(Join(printersSource, name), Join(JovSim::kPrintersFolder, name));
    Say(L"copied %d printer descriptions from %s into %s", static_cast<int>(samples.size()), printersSource.c_str(),
        JovSim::kPrintersFolder);

    // The progress agent's job script, when the build put one beside the
    // installer.
    wstring jobsFile;
    if (Exists(Join(exeFolder, JovSim::kJobsFileName))) {
        jobsFile = Join(JovSim::kInstallFolder, JovSim::kJobsFileName);
        CopyOne(Join(exeFolder, JovSim::kJobsFileName), jobsFile);
    }

    WriteRegistry(plans, jobsFile);
    if (trays) {
        for (const DriverPlan& plan : plans) RegisterTrayPrograms(plan);
    } else {
        Say(L"tray programs not registered (--no-tray-programs)");
    }
    Say(L"simulated installation complete");
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    try {
        return Run(argc, argv);
    } catch (const InstallError& e) {
        Say(L"jovsim_install: %s: %s", e.what.c_str(), ErrorText(e.code).c_str());
        return 1;
    }
}
