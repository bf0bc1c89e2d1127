// The four-ink model's ink-order dialog as the second driver's ordering
// program shows it in its own process: started as the tray menu's ink-order
// item starts it (mode "MENU": no levels, the dialog reads the printer) and
// as the status window starts it for low inks (mode "AUTO20" with the
// levels, colours and ink codes of the printer's four inks).
#include "InkOrder.h"
#include "InkOrderDialog.h"
#include "MenuCommand.h"
#include "MonitoredPrinterEntry.h"
#include "MonitorState.h"
#include "OrderDialogEnv.h"
#include "ProcessWatch.h"
#include "RegTestHelpers.h"
#include "SimFixture.h"
#include "SimPrinterFiles.h"
#include "StatusInfo.h"
#include "TestFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The four-ink printer, ready, every ink above the first threshold.
const char kOtherPrinter[] = "[printer]\n"
                             "name = JOV Sim Other\n"
                             "deviceid = MFG:KAVRI;CMD:ESCPL2,BDC;MDL:JOVSIM200;CLS:PRINTER;DES:KAVRI JOVSIM200;\n"
                             "channel = 0x10000005 0x0004\n"
                             "[state]\n"
                             "reads = forever\n"
                             "status = 4\n"
                             "ink = black 75\nink = cyan 60\nink = magenta 55\nink = yellow 50\n";

const wchar_t kDialogCaption[] = L"JOV Sim Ink Order";

std::wstring SecondDriverOrderKey() { return std::wstring(L"Software\\KAVRI\\") + JovSim::kDriverName2 + L" IO_URL"; }

// A text for a failure message, its line breaks spelt out so that an empty
// line shows.
std::string Shown(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += c == L'\r' ? std::string("\\r") : c == L'\n' ? std::string("\\n") : std::string(1, static_cast<char>(c));
    return out;
}

class FourInkOrderingProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CSimFixture::IsInstalled());
        // The ordering program shows no dialog for a driver without its
        // ordering key: one is made for the test when the installation has none.
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, SecondDriverOrderKey().c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
            RegCloseKey(key);
        } else {
            ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, SecondDriverOrderKey().c_str(), 0, nullptr, 0,
                                                     KEY_ALL_ACCESS, nullptr, &key, nullptr));
            m_createdKey = true;
            const std::wstring url = L"https://shop.example.invalid/jovsim2/order";
            RegSetValueExW(key, L"INK_OrderURL", 0, REG_SZ, reinterpret_cast<const BYTE*>(url.c_str()),
                           static_cast<DWORD>((url.size() + 1) * sizeof(wchar_t)));
            RegCloseKey(key);
        }
        wchar_t path[MAX_PATH] = {};
        if (GetTargetPrnKey(JovSim::kPrinterNameOther, FALSE, path, MAX_PATH) != 0) {
            ASSERT_EQ(0, CreateTargetPrnKey(JovSim::kPrinterNameOther, FALSE, path, MAX_PATH));
            m_createdEntry = true;
        }
        m_entry = path;
        ClearEntryValues();
        m_printer.reset(new CSimPrinterFiles(kOtherPrinter));

        // The ordering program of the printer's driver, as the status window
        // and the tray program find it (each dialog that a test of this
        // program runs in this process names its own printer again).
        GetMonitorState().GetBaseInfo().SetPrinterInformation(JovSim::kPrinterNameOther, JovSim::kDriverName2,
                                                              JovSim::kPortName, JovSim::kModelId2, nullptr,
                                                              nullptr, nullptr);
        m_program = CInkOrder().GetOrderProgram().GetText();
        ASSERT_FALSE(m_program.empty()) << "the second driver has an ordering program (DepExe)";
    }

    void TearDown() override
    {
        CloseDialog();
        if (m_createdKey) {
            RegDeleteTreeW(HKEY_LOCAL_MACHINE, SecondDriverOrderKey().c_str());
            RegDeleteKeyW(HKEY_LOCAL_MACHINE, SecondDriverOrderKey().c_str());
        }
        if (m_entry.empty())
            return;
        ClearEntryValues();
        if (m_createdEntry)
            DeleteTargetPrnKey(m_entry.c_str());
        m_printer.reset();
    }

    // The values the dialog's buttons write into the printer's entry.
    void ClearEntryValues()
    {
        for (const wchar_t* name : {L"InkOrderDisable", L"IoEnablePopup"})
            RegDeleteKeyValueW(HKEY_CURRENT_USER, m_entry.c_str(), name);
    }

    // Starts the ordering program as the tray menu's ink-order item does:
    // the item's value names the program and its arguments, and the tray
    // program hands them on in a command file with the printer's values.
    void StartAsTheTrayMenuDoes()
    {
        const CWideString value = (L"\"" + m_program + L"\" /A /T \"MENU\"").c_str();
        CWideString program, arguments, text;
        bool hasArguments = false;
        SplitProgramValue(value, program, arguments, hasArguments);
        ASSERT_TRUE(hasArguments);
        ASSERT_TRUE(BuildAuxParamText(arguments, JovSim::kPrinterNameOther, JovSim::kModelId2, JovSim::kDriverName2,
                                      JovSim::kPortName, text));
        const std::wstring file = CTestFile::TempFolder() + CTestFile::UniqueName(L"Z_Kmenu");
        ASSERT_TRUE(CTestFile::WriteUtf16(file, text.GetText(), true));
        const std::wstring commandLine = std::wstring(QuoteProgram(program).GetText()) + L" /FU \"" + file + L"\"";
        m_order = RegTest::StartProcess(commandLine, program.GetText());
        ASSERT_NE(nullptr, m_order.process) << Shown(commandLine);
    }

    // Starts the ordering program as the status window does for a decoded
    // status: the parameter file of the record's inks and the order level.
    void StartAsTheStatusWindowDoes(const StatusBuff& record, int thresholdIndex)
    {
        CInkOrder order;
        const std::wstring file = CTestFile::TempFolder() + CTestFile::UniqueName(L"Z_Kauto");
        ASSERT_TRUE(CTestFile::WriteUtf16(
            file, order.MakeParameterText(record, order.GetThreshold(thresholdIndex)).GetText(), true));
        m_order = RegTest::StartProgram(m_program, L"/FU \"" + file + L"\"");
        ASSERT_NE(nullptr, m_order.process);
    }

    // The ordering program's dialog once it shows (null after the safety net).
    HWND WaitForDialog()
    {
        HWND dialog = nullptr;
        WaitUntil([&] {
            for (HWND window : VisibleTopWindows(m_order.id)) {
                if (CaptionOf(window) == kDialogCaption) {
                    dialog = window;
                    return true;
                }
            }
            return WaitForSingleObject(m_order.process, 0) == WAIT_OBJECT_0;
        }, 30000, 20);
        return dialog;
    }

    // Closes the dialog as the user would (its cancel action) and waits for
    // the program's end.
    void CloseDialog()
    {
        if (!m_order.process)
            return;
        for (HWND window : VisibleTopWindows(m_order.id))
            if (CaptionOf(window) == kDialogCaption)
                PostMessageW(window, WM_CLOSE, 0, 0);
        RegTest::FinishProcess(m_order, 30000);
    }

    static std::wstring CaptionOf(HWND window)
    {
        wchar_t text[128] = {};
        GetWindowTextW(window, text, 128);
        return text;
    }

    // A status record of the four-ink printer with these levels.
    static StatusBuff FourInks(const std::vector<uint8_t>& levels)
    {
        StatusBuff record = {};
        record.printerStatus = 4;
        record.inkCount = static_cast<uint8_t>(levels.size());
        record.inkCodeCount = record.inkCount;
        const uint16_t codes[4] = {1, 3, 4, 5}; // black, cyan, magenta, yellow
        for (size_t k = 0; k < levels.size() && k < 4; ++k) {
            record.inkRemain[k] = levels[k];
            record.inkCode[k] = codes[k];
        }
        return record;
    }

    std::wstring m_entry;
    std::wstring m_program;
    RegTest::StartedProcess m_order;

private:
    bool m_createdKey = false;
    bool m_createdEntry = false;
    std::unique_ptr<CSimPrinterFiles> m_printer;
};

const wchar_t* const kColours[4] = {L"Black", L"Cyan", L"Magenta", L"Yellow"};
const wchar_t* const kCartridges[4] = {L"J30 Black", L"J31 Cyan", L"J32 Magenta", L"J33 Yellow"};

// From the tray menu the dialog first names the slots by the default inks
// (eight of the other family) and then by the inks the printer reports: the
// four slots that this model does not have show nothing of the first naming.
TEST_F(FourInkOrderingProgramTest, FromTheTrayMenuOnlyThePrintersOwnFourInksAreNamed)
{
    StartAsTheTrayMenuDoes();
    HWND dialog = WaitForDialog();
    ASSERT_NE(nullptr, dialog) << "no ink-order dialog; the program's exit code (~0: still running) "
                               << RegTest::FinishProcess(m_order, 0);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, kItemRemindLater))) << "the order opened by the user";
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(testing::Message() << "slot " << k);
        EXPECT_EQ(k < 4 ? kColours[k] : L"", ItemText(dialog, kItemFirstName + k));
        EXPECT_EQ(k < 4 ? kCartridges[k] : L"", ItemText(dialog, kItemFirstDetail + k));
    }
    CloseDialog();
}

// For low inks the list of the message names each low ink on a line of its
// own, and the four slots that the model does not have add no line.
TEST_F(FourInkOrderingProgramTest, TheLowInksMessageListsOnlyTheLowInks)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> levels;
        const wchar_t* list;
    } cases[] = {
        {"cyan low", {60, 15, 55, 50}, L"\r\nCyan J31 Cyan\r\n"},
        {"cyan and magenta low", {60, 15, 10, 50}, L"\r\nCyan J31 Cyan\r\nMagenta J32 Magenta\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartAsTheStatusWindowDoes(FourInks(c.levels), 0);
        HWND dialog = WaitForDialog();
        ASSERT_NE(nullptr, dialog) << "no ink-order dialog; the program's exit code (~0: still running) "
                                   << RegTest::FinishProcess(m_order, 0);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, kItemRemindLater))) << "the order of the first threshold";
        const std::wstring message = ItemText(dialog, kItemMainMessage);
        EXPECT_NE(std::wstring::npos, message.find(c.list)) << Shown(message);
        EXPECT_EQ(std::wstring::npos, message.find(L"\r\n\r\n")) << "an empty line: " << Shown(message);
        for (int k = 4; k < 8; ++k)
            EXPECT_EQ(L"", ItemText(dialog, kItemFirstName + k)) << "slot " << k;
        CloseDialog();
        ClearEntryValues();
    }
}

} // namespace
