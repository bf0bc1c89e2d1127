// The driver settings library and the model resource module of the
// simulated installation, loaded by full path.
#include "DriverSettingsLib.h"
#include "DriverEnvironment.h"
#include "ModelModules.h"
#include "MonitorState.h"
#include "SimFixture.h"
#include "TestPrinter.h"
#include "WideString.h"

#include <gtest/gtest.h>
#include <winspool.h>

#include <string>
#include <vector>

namespace {

// Gives the help file the spooler reports for the printer's driver, as the expected value for the
// tests below. It is empty if the printer cannot be opened, the driver query fails or the driver
// names no help file.
std::wstring DriverHelpFile(const wchar_t* printerName)
{
    HANDLE printer = nullptr;
    if (!OpenPrinterW(const_cast<wchar_t*>(printerName), &printer, nullptr)) return std::wstring();
    DWORD needed = 0;
    // Called without a buffer, this fails by design and only reports the size needed.
    GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
    // The extra byte keeps the buffer from being empty when the size query yields 0.
    std::vector<BYTE> buffer(needed + 1);
    std::wstring help;
    if (GetPrinterDriverW(printer, nullptr, 3, buffer.data(), needed, &needed)) {
        const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
        // The structure's strings point into the buffer, so the text is copied before the buffer
        // is destroyed.
        if (info->pHelpFile) help = info->pHelpFile;
    }
    ClosePrinter(printer);
    return help;
}

} // namespace

TEST(DriverSettingsLib, BindsTheLibraryOfTheDriverAndFreesIt)
{
    ASSERT_TRUE(CSimFixture::IsInstalled());
    struct Case {
        const wchar_t* driver;
        const wchar_t* model;
        const wchar_t* printer;
        int loaded;
        int bound;
        int installFolder;
    };
    const Case cases[] = {
        {JovSim::kDriverName, JovSim::kModelId, JovSim::kPrinterName, 1, 12, 1},
        // The second driver's library lacks QDDM_Close: it stays loaded but disabled.
        {JovSim::kDriverName2, JovSim::kModelId2, JovSim::kPrinterNameOther, 0, 11, 2},
    };
    for (const Case& c : cases) {
        const std::wstring library = CSimFixture::InstallFolder(c.installFolder) + L"\\qdset32.dll";
        {
            // The inner block ends the object's life before the module is looked up again below.
            CDriverSettingsLib lib(c.driver, c.model, c.printer, JovSim::kPortName);
            EXPECT_EQ(c.loaded, lib.IsLoaded()) << c.installFolder;
            EXPECT_EQ(c.bound, lib.GetBoundCount()) << c.installFolder;
            // GetModuleHandleW adds no reference, so the check itself cannot keep the library
            // loaded and spoil the test of the destructor.
            EXPECT_EQ(lib.GetModule(), GetModuleHandleW(library.c_str()));
            EXPECT_NE(nullptr, lib.GetModule());
            EXPECT_EQ(1, lib.DeleteDC()) << "no settings handle is ever held";
            // The expected value doubles as the row's loaded flag: 1 where QDDM_Close is bound, 0
            // for the second driver, which lacks it.
            EXPECT_EQ(c.loaded, lib.Close()) << "unbound QDDM_Close gives 0";
        }
        EXPECT_EQ(nullptr, GetModuleHandleW(library.c_str())) << "freed by the destructor";
    }
    // A driver without an install folder: nothing is looked for elsewhere.
    CDriverSettingsLib none(L"MonPrn No Such Driver", L"NONE", L"MonPrn No Such Printer", nullptr);
    EXPECT_EQ(0, none.IsLoaded());
    EXPECT_EQ(nullptr, none.GetModule());
    // With no module at all DeleteDC gives 0, whereas the second driver above gives 1 although
    // IsLoaded is 0. The two states are distinct.
    EXPECT_EQ(0, none.DeleteDC());
    EXPECT_EQ(0, none.Close());
}

TEST(DriverSettingsLib, HelpFileRules)
{
    ASSERT_TRUE(CSimFixture::IsInstalled());
    {
        // The profile's "VifHelpFile" names the data-file key "HelpFileI".
        CDriverSettingsLib lib(JovSim::kDriverName, JovSim::kModelId, JovSim::kPrinterName, JovSim::kPortName);
        // The look-up takes two steps: the profile gives a key, the data file gives the file name
        // for that key, and the install folder is put in front.
        const std::wstring expected = CSimFixture::InstallFolder(1) + L"\\" + JovSim::kHelpFile;
        EXPECT_STREQ(expected.c_str(), lib.GetHelpFileName(CSimFixture::ProfilePath(1).c_str()).GetText());
        const std::wstring own = DriverHelpFile(JovSim::kPrinterName);
        EXPECT_STREQ(own.c_str(), lib.GetHelpFileName(nullptr).GetText()) << "no profile: the driver's own";
    }
    {
        // No "VifHelpFile" in the second profile: the driver's own help file.
        CDriverSettingsLib lib(JovSim::kDriverName2, JovSim::kModelId2, JovSim::kPrinterNameOther, JovSim::kPortName);
        const std::wstring own = DriverHelpFile(JovSim::kPrinterNameOther);
        // Without this check two empty strings would compare equal and the test would pass without
        // finding a help file.
        EXPECT_FALSE(own.empty());
        EXPECT_STREQ(own.c_str(), lib.GetHelpFileName(CSimFixture::ProfilePath(2).c_str()).GetText());
    }
    // Driver and model are valid here; only the printer is missing, and that alone leaves no
    // driver to ask for a help file.
    CDriverSettingsLib gone(JovSim::kDriverName, JovSim::kModelId, L"MonPrn No Such Printer", nullptr);
    EXPECT_TRUE(gone.GetHelpFileName(nullptr).IsEmpty());
}

TEST(ModelModules, LoadTheModelsModulesByFullPathOnlyForTheirLifetime)
{
    ASSERT_TRUE(CSimFixture::IsInstalled());
    CMonitorState& state = GetMonitorState();
    // The earlier values are recorded instead of assuming null, since the monitor state is shared
    // by the process. The test asks for restoration, not for clearing.
    const HINSTANCE resourceBefore = state.GetResourceModule();
    const HINSTANCE bitmapBefore = state.GetBitmapModuleSetting();
    const HINSTANCE stringsBefore = GetStringResourceModule();
    const std::wstring res = CSimFixture::InstallFolder(1) + L"\\" + JovSim::kResDll;
    const std::wstring bmp = CSimFixture::InstallFolder(1) + L"\\" + JovSim::kBmpDll;
    wchar_t path[MAX_PATH];
    std::wstring loaded;
    {
        CModelModules modules;
        ASSERT_EQ(1, GetResPath(path, MAX_PATH, JovSim::kDriverName, JovSim::kModelId, JovSim::kPrinterName));
        // Kept as a copy because path is reused for the bitmap module, and the name is needed
        // after the block to check the unloading.
        loaded = path;
        ASSERT_TRUE(modules.LoadResource(path));
        HINSTANCE resource = modules.GetResourceModule();
        EXPECT_EQ(GetModuleHandleW(loaded.c_str()), resource);
        EXPECT_NE(nullptr, resource);
        EXPECT_EQ(resource, state.GetResourceModule());
        EXPECT_EQ(resource, GetStringResourceModule());
        EXPECT_EQ(resource, state.GetBitmapModule()) << "without a bitmap module, bitmaps come from the resources";
        ASSERT_EQ(1, GetBmpDllPath(path, MAX_PATH, JovSim::kDriverName, JovSim::kModelId, JovSim::kPrinterName));
        ASSERT_TRUE(modules.LoadBitmap(path));
        EXPECT_EQ(GetModuleHandleW(bmp.c_str()), state.GetBitmapModule());
        // Once a bitmap module is loaded it takes the place of the fallback to the resource module
        // checked just above.
        EXPECT_NE(resource, state.GetBitmapModule());
    }
    EXPECT_EQ(resourceBefore, state.GetResourceModule());
    // GetBitmapModule falls back to the resource module, so the raw setting is compared here; the
    // fallback could hide a bitmap handle that was not put back.
    EXPECT_EQ(bitmapBefore, state.GetBitmapModuleSetting());
    EXPECT_EQ(stringsBefore, GetStringResourceModule());
    EXPECT_EQ(nullptr, GetModuleHandleW(loaded.c_str())) << "the resource module stayed loaded";
    EXPECT_EQ(nullptr, GetModuleHandleW(bmp.c_str())) << "the bitmap module stayed loaded";

    // Bare and relative names are refused, whatever the search path holds.
    {
        // With the install folder as current directory the relative names lead to existing files.
        // A refusal therefore comes from the form of the name and not from a missing file.
        SetCurrentDirectoryW(CSimFixture::InstallFolder(1).c_str());
        CModelModules modules;
        for (const wchar_t* name : {JovSim::kResDll, L".\\jovres.dll", L""}) {
            SCOPED_TRACE(testing::Message() << "name of " << wcslen(name) << " characters");
            EXPECT_FALSE(modules.LoadResource(name));
        }
        EXPECT_FALSE(modules.LoadBitmap(JovSim::kBmpDll));
        EXPECT_EQ(nullptr, modules.GetResourceModule());
        // A bare name matches a loaded module of that file name from any folder, so this also
        // catches a copy loaded from elsewhere.
        EXPECT_EQ(nullptr, GetModuleHandleW(JovSim::kResDll));
        EXPECT_EQ(nullptr, GetModuleHandleW(JovSim::kBmpDll));
        EXPECT_EQ(resourceBefore, state.GetResourceModule());
        EXPECT_EQ(stringsBefore, GetStringResourceModule());
    }

    // The tray program's look-up: the language section's ResDll in the
    // install folder; an output too small for it gives nothing.
    ASSERT_EQ(1, GetLanguageResPath(path, MAX_PATH, JovSim::kDriverName, JovSim::kModelId, JovSim::kPrinterName));
    EXPECT_STREQ(res.c_str(), path);
    // The path buffer still holds the full path from the successful call, so the empty string
    // afterwards shows that a failed call clears the output.
    EXPECT_EQ(0, GetLanguageResPath(path, 10, JovSim::kDriverName, JovSim::kModelId, JovSim::kPrinterName));
    EXPECT_STREQ(L"", path);
}
