// Names and places of the simulated driver installation that
// jovsim_install.exe puts into a Wine prefix. The stand-in libraries, the
// test programs and the demo all take them from here.
//
// Layout after an installation:
//   C:\Program Files\KAVRI\JOV3Sim\      first driver's install folder: the
//       shipped files (kShippedFiles below), the model profile jovmodel.ini,
//       readme.txt, ui\jovres.dll, printers\*.txt (the sample printer
//       descriptions) and the progress agent's sample job script jobs.txt
//   C:\Program Files\KAVRI\JOV3Sim2\     second driver's install folder: the
//       same files, but qdset32.dll there lacks QDDM_Close and the ordering
//       program is JOVORDER2.EXE, and its own profile jovmodel2.ini (no
//       help-file key, no LMW module; the four-ink model's resource module
//       jovres2.dll and the cartridge entries that name its four inks)
//   <spooler driver directory>\          jovsim1.ini / jovsim2.ini (the
//       drivers' data files), jovsim1.dat / jovsim2.dat (set-up data) and
//       the registry-redirect library drvregio.dll, which the first data
//       file names as it stands and the second as redirect\drvregio.dll
//       (a copy in the folder "redirect" there), and the URL module
//       jovgokavri.dll that both data files name
//   HKLM "Software\JovSim"  PrinterFile = the printer description file,
//       JobsFile = the progress agent's job script
//   HKLM "Software\KAVRI\JOV3\Driver\<driver>"  ZXAPI32, SAgentType,
//       ADDNETWORK_NAME (the values a few readers take from the real registry)
#pragma once

#include <windows.h>

namespace JovSim {

// Install folders (no trailing backslash).
inline constexpr const wchar_t* kInstallFolder = L"C:\\Program Files\\KAVRI\\JOV3Sim";
inline constexpr const wchar_t* kInstallFolder2 = L"C:\\Program Files\\KAVRI\\JOV3Sim2";
inline constexpr const wchar_t* kPrintersFolder = L"C:\\Program Files\\KAVRI\\JOV3Sim\\printers";

// Drivers and printers. Names compare ignoring case, as the spooler does.
inline constexpr const wchar_t* kDriverName = L"KAVRI JOV Sim Driver";
inline constexpr const wchar_t* kDriverName2 = L"KAVRI JOV Sim Driver 2";
inline constexpr const wchar_t* kPrinterName = L"JOV Sim Printer";        // first driver
inline constexpr const wchar_t* kPrinterNameTwo = L"JOV Sim Printer Two"; // first driver
inline constexpr const wchar_t* kPrinterNameOther = L"JOV Sim Other";     // second driver
inline constexpr const wchar_t* kPortName = L"FILE:";                     // every printer's port
inline constexpr const wchar_t* kPrintProcessor = L"WinPrint";

// Model IDs (the profile sections; the simulated printer's "MDL:" text).
inline constexpr const wchar_t* kModelId = L"JOVSIM100";
inline constexpr const wchar_t* kModelId2 = L"JOVSIM200";

// Files in the spooler's driver directory (GetPrinterDriverDirectoryW).
inline constexpr const wchar_t* kDataFile = L"jovsim1.ini";   // driver data file, first driver
inline constexpr const wchar_t* kDataFile2 = L"jovsim2.ini";  // second driver
inline constexpr const wchar_t* kDatFile = L"jovsim1.dat";    // set-up data file, first driver
inline constexpr const wchar_t* kDatFile2 = L"jovsim2.dat";   // second driver
// The section of the data files that the engine reads.
inline constexpr const wchar_t* kDataFileSection = L"User Mode Printer Driver Information";

// Files in the install folders.
inline constexpr const wchar_t* kProfileFile = L"jovmodel.ini";   // in kInstallFolder
inline constexpr const wchar_t* kProfileFile2 = L"jovmodel2.ini"; // in kInstallFolder2
inline constexpr const wchar_t* kResDll = L"jovres.dll";          // model resource module (eight inks)
inline constexpr const wchar_t* kResDll2 = L"jovres2.dll";        // that of the second model (four inks)
inline constexpr const wchar_t* kBmpDll = L"jovbmp.dll";          // model bitmap module
inline constexpr const wchar_t* kLmwModule = L"jovlmw.dll";       // LMW module (first driver only)
inline constexpr const wchar_t* kSettingsLib = L"qdset32.dll";    // driver settings library
inline constexpr const wchar_t* kSettingsLibNoClose = L"qdset32_noclose.dll"; // build name of the variant
inline constexpr const wchar_t* kPrnDll = L"jovmon.dll";          // engine of the first model
inline constexpr const wchar_t* kPrnDll2 = L"jovmon_alt.dll";     // engine of the second model
inline constexpr const wchar_t* kTrayExe = L"jovtray.exe";      // tray program of the first model family
inline constexpr const wchar_t* kTrayExe2 = L"jovtray_alt.exe"; // of the second (the second driver's Z_KICN)
inline constexpr const wchar_t* kZxApiDll = L"zxapi.dll";
inline constexpr const wchar_t* kHelpFile = L"jovsim.chm";        // help file named by the first data file
inline constexpr const wchar_t* kProgressDll = L"qdipgi10.dll";    // progress-meter agent library
inline constexpr const wchar_t* kAgentServerExe = L"jovsim_agentsrv.exe"; // its RPC server
inline constexpr const wchar_t* kJobsFileName = L"jobs.txt";        // the agent's job script

// The registry-redirect library in the driver files folder, as each data
// file's QDRGIO01 names it (relative to that folder).
inline constexpr const wchar_t* kDrvRegIoDll = L"drvregio.dll";
inline constexpr const wchar_t* kDrvRegIoValue = L"drvregio.dll";            // first driver
inline constexpr const wchar_t* kDrvRegIoValue2 = L"redirect\\drvregio.dll"; // second driver

// Set-up data values of the communication library.
inline constexpr const wchar_t* kZxApi32Value = L"\\zxapi.dll"; // the install folder is put before it
inline constexpr DWORD kZxApiVersion = 3;                       // first driver
inline constexpr DWORD kZxApiVersion2 = 2;                      // second driver
// The printers the installer adds, each with its driver's model and the
// engine that the driver's programs load from the driver's install folder.
struct InstalledPrinter {
    const wchar_t* printer;
    const wchar_t* driver;
    const wchar_t* model;
    const wchar_t* installFolder;
    const wchar_t* prnDll;
};
inline constexpr InstalledPrinter kInstalledPrinters[] = {
    {kPrinterName, kDriverName, kModelId, kInstallFolder, kPrnDll},
    {kPrinterNameTwo, kDriverName, kModelId, kInstallFolder, kPrnDll},
    {kPrinterNameOther, kDriverName2, kModelId2, kInstallFolder2, kPrnDll2},
};

// Shared printer map of the second driver (the first has none and uses the default name).
inline constexpr const wchar_t* kMapFileName2 = L"JovSimMapFile_Two";

// Settings of the simulated printer (HKLM).
inline constexpr const wchar_t* kSimRegKey = L"Software\\JovSim";
inline constexpr const wchar_t* kPrinterFileValue = L"PrinterFile";
inline constexpr const wchar_t* kJournalFileValue = L"JournalFile";
inline constexpr const wchar_t* kJobsFileValue = L"JobsFile";       // kJobsFileName in kInstallFolder
inline constexpr const wchar_t* kJobsFileEnv = L"JOVSIM_JOBS_FILE"; // overrides JobsFile
inline constexpr const wchar_t* kPrinterFileName = L"printers.txt"; // in kPrintersFolder
inline constexpr const wchar_t* kPrinterFileEnv = L"JOVSIM_PRINTER_FILE";
inline constexpr const wchar_t* kJournalFileEnv = L"JOVSIM_JOURNAL_FILE";
// The status-window host (vormrun.exe) appends "START <process id>" to the
// file this names first thing at each start.
inline constexpr const wchar_t* kHostStartsEnv = L"JOVSIM_HOST_STARTS";

// Ink ordering. Each driver's ordering program (DepExe) is the stand-in in
// its install folder; the second driver's has a name of its own, and its
// DepExe spells the folder in other letter case than the installer does.
inline constexpr const wchar_t* kOrderProgram = L"jovsim_order.exe";    // in kInstallFolder
inline constexpr const wchar_t* kOrderProgram2 = L"c:\\program files\\kavri\\jov3sim2\\JOVORDER2.EXE";
inline constexpr const wchar_t* kOrderRecordEnv = L"JOVSIM_ORDER_RECORD"; // the stand-in's record file
inline constexpr const wchar_t* kSmartNuviraDll = L"jovnuvira.dll";     // SMRT_NUVIRA, not installed
// HKLM "Software\KAVRI\<driver> IO_URL", each driver's own values.
inline constexpr const wchar_t* kInkOrderUrl = L"https://shop.example.invalid/jovsim/order";
inline constexpr const wchar_t* kInkIntroUrl = L"https://shop.example.invalid/jovsim/intro";
inline constexpr const wchar_t* kInkSmartUrl = L"https://shop.example.invalid/jovsim/smart";
inline constexpr const wchar_t* kWhereToBuyText = L"Where to Buy";
inline constexpr const wchar_t* kInkOrderUrl2 = L"https://shop.example.invalid/jovsim2/order";
inline constexpr const wchar_t* kInkIntroUrl2 = L"https://shop.example.invalid/jovsim2/intro";
inline constexpr const wchar_t* kInkSmartUrl2 = L"https://shop.example.invalid/jovsim2/smart";
inline constexpr const wchar_t* kWhereToBuyText2 = L"Order Ink";
struct OrderingKey {
    const wchar_t* driver;
    const wchar_t* orderUrl;   // INK_OrderURL
    const wchar_t* introUrl;   // INK_IntroURL
    const wchar_t* smartUrl;   // INK_SmartURL
    DWORD enablePopup;         // EnablePopup: ordering pop-ups on (1) or off (0)
    const wchar_t* whereToBuy; // Custom_BtnWhereToBuy
};
inline constexpr OrderingKey kOrderingKeys[] = {
    {kDriverName, kInkOrderUrl, kInkIntroUrl, kInkSmartUrl, 1, kWhereToBuyText},
    {kDriverName2, kInkOrderUrl2, kInkIntroUrl2, kInkSmartUrl2, 0, kWhereToBuyText2},
};
// The maker's URL module stand-in, in the driver files folder: the first
// data file names it as GoKavriModuleI32, the second as GoKavriModuleI.
inline constexpr const wchar_t* kGoKavriDll = L"jovgokavri.dll";
inline constexpr const wchar_t* kGoKavriUrlEnv = L"JOVSIM_GOKAVRI_URL";         // the stand-in's answer
inline constexpr const wchar_t* kGoKavriJournalEnv = L"JOVSIM_GOKAVRI_JOURNAL"; // its journal file
inline constexpr const wchar_t* kGoKavriLengthEnv = L"JOVSIM_GOKAVRI_LENGTH";   // the length it claims
// The model's sound module (WAVRES of the first profile's language sections).
inline constexpr const wchar_t* kSoundDll = L"jovsnd.dll";

// What the simulated driver ships: the files the installer copies from
// beside itself into each install folder (the second folder gets the
// settings library without QDDM_Close as qdset32.dll and the ordering
// program as kOrderProgram2). Nothing else built there is installed.
inline constexpr const wchar_t* kShippedFiles[] = {
    // the product
    kPrnDll, kPrnDll2, kTrayExe, kTrayExe2,
#ifdef _WIN64
    L"gaugectl64.dll",
#else
    L"gaugectl.dll",
#endif
    // the model's libraries and the driver's programs and libraries
    kResDll, kResDll2, kBmpDll, kLmwModule, kSettingsLib, kZxApiDll, kProgressDll, kAgentServerExe, kOrderProgram, kSoundDll,
    L"jovuty.dll", L"vormrun.exe", L"vorminkm.exe", L"vormsrv.exe", L"vormjob.exe"};

// Environment switches of the LMW stand-in (read in the calling process).
inline constexpr const wchar_t* kLmwInitResultEnv = L"JOVSIM_LMW_INIT_RESULT"; // decimal result of LMWInitialize
inline constexpr const wchar_t* kLmwPathResultEnv = L"JOVSIM_LMW_PATH_RESULT"; // decimal result of LMWGetLibraryPath

} // namespace JovSim
