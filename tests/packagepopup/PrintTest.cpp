// Printing the package picture: through the spooler to a printer of the
// simulated driver whose port is a file of this test, so that the file
// holds exactly what one job printed.
#include "PopupEnv.h"

#include "CMainFrameBase.h"
#include "CallPackagePopUp.h"
#include "GuardPage.h"
#include "SimFixture.h"

#include <winspool.h>

#include <cstring>
#include <vector>

namespace {

// RemovePrinter deletes whatever queue carries this name, so it must stay a name that no other
// printer on the machine uses.
const wchar_t kPrintPrinter[] = L"JOV Sim Popup Print";

// GetTempPathW ends its result with a backslash, so the file name is appended directly. The name
// is the same in every run, which is why SetUp deletes what an earlier run left.
std::wstring PortFile()
{
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + L"jovtest_popup_print.prn";
}

// A missing file and an empty one both give 0, so the tests can ask before the spooler has created
// the file.
DWORD FileSize(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return data.nFileSizeLow;
}

// Write sharing is allowed because the spooler may still hold the port file open. The result is
// cut to the bytes really read, so a short file gives a shorter string and one that can't be
// opened gives an empty string.
std::string FileHead(const std::wstring& path, DWORD count)
{
    std::string head(count, '\0');
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::string();
    DWORD read = 0;
    ReadFile(file, &head[0], count, &read, nullptr);
    CloseHandle(file);
    head.resize(read);
    return head;
}

void RemovePrinter()
{
    HANDLE printer = nullptr;
    // Without these defaults the handle would only carry the right to print, and DeletePrinter
    // needs administrative access to the queue.
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (OpenPrinterW(const_cast<wchar_t*>(kPrintPrinter), &printer, &defaults)) {
        DeletePrinter(printer);
        ClosePrinter(printer);
    }
}

class PrintEnv : public PopupEnv {
protected:
    void SetUp() override
    {
        PopupEnv::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so the failure has to be
        // asked for here before going on.
        if (HasFatalFailure())
            return;
        port = PortFile();
        // Both leftovers must go first: old output would pass for the job of this test, and
        // AddPrinterW refuses a name that already exists.
        DeleteFileW(port.c_str());
        RemovePrinter();
        PRINTER_INFO_2W info = {};
        info.pPrinterName = const_cast<wchar_t*>(kPrintPrinter);
        info.pPortName = const_cast<wchar_t*>(port.c_str());
        info.pDriverName = const_cast<wchar_t*>(JovSim::kDriverName);
        info.pPrintProcessor = const_cast<wchar_t*>(JovSim::kPrintProcessor);
        info.pDatatype = const_cast<wchar_t*>(L"RAW");
        info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
        HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
        ASSERT_NE(nullptr, added) << GetLastError();
        // This closes only the handle; the queue itself stays installed until RemovePrinter
        // deletes it.
        ClosePrinter(added);
        printEntry = PrepareEntry(kPrintPrinter);
        ASSERT_FALSE(printEntry.empty());
        MakeInkKey(printEntry, L"02", L"C");
    }
    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, so each step here has to tolerate a printer or
        // file that was never made.
        RemovePrinter();
        DeleteFileW(port.c_str());
        PopupEnv::TearDown();
    }

    // Runs the pop-up, presses its print button and answers the question
    // with the item; whether the pop-up's buttons were enabled again after.
    bool PrintAndAnswer(int answer)
    {
        // Stays false if the last step is never reached, so a run cut short can't look like one
        // with its buttons enabled.
        bool enabledAfter = false;
        const int ran = RunSteps(
            [&] {
                CallPackagePopUp(kPrintPrinter, JovSim::kDriverName, port.c_str(), JovSim::kModelId, L"02", L"L");
            },
            {{IDC_POPUP_PICTURE, [](HWND popup) { Click(popup, IDC_POPUP_PRINT); }},
             {IDC_CONFIRM_TEXT, [&](HWND confirm) {
                  // EXPECT rather than ASSERT: a failed ASSERT would leave the step before its
                  // click and the question would stay unanswered.
                  EXPECT_EQ(L"Print the picture of the ink package on this printer?",
                            ItemText(confirm, IDC_CONFIRM_TEXT));
                  EXPECT_EQ(L"Print", ItemText(confirm, IDC_CONFIRM_OK));
                  EXPECT_EQ(L"Cancel", ItemText(confirm, IDC_CONFIRM_CANCEL));
                  Click(confirm, answer);
              }},
             {IDC_POPUP_PICTURE, [&](HWND popup) {
                  // This step runs after the question was answered, so it sees the state in which
                  // the answer left the pop-up.
                  enabledAfter = IsWindowEnabled(GetDlgItem(popup, IDC_POPUP_PRINT)) &&
                                 IsWindowEnabled(GetDlgItem(popup, IDC_POPUP_CLOSE));
                  Click(popup, IDC_POPUP_CLOSE);
              }}});
        // One for each step of the list: pop-up, question, pop-up again. A lower count means that
        // one of the windows never came.
        EXPECT_EQ(3, ran);
        return enabledAfter;
    }

    std::wstring port;
    std::wstring printEntry;
};

} // namespace

TEST_F(PrintEnv, CancelPrintsNothing)
{
    EXPECT_TRUE(PrintAndAnswer(IDC_CONFIRM_CANCEL));
    // The absence of a job can't be waited for, so a job sent by mistake gets one second to reach
    // the port.
    Sleep(1000);
    EXPECT_EQ(0u, FileSize(port));
}

TEST_F(PrintEnv, OkPrintsOneJobToThePrintersPort)
{
    EXPECT_TRUE(PrintAndAnswer(IDC_CONFIRM_OK));
    DWORD size = 0;
    // Spooling is asynchronous: up to 100 looks with 100 ms between them give the job about 10
    // seconds, and the loop ends at the first byte seen.
    for (int i = 0; i < 100 && (size = FileSize(port)) == 0; ++i)
        Sleep(100);
    ASSERT_GT(size, 0u);
    const std::string text = FileHead(port, size);
    EXPECT_EQ(0u, text.find("%!PS")) << text.substr(0, 40);
    // One document of one page, with a picture in it.
    EXPECT_EQ(std::string::npos, text.find("%!PS", 1));
    EXPECT_NE(std::string::npos, text.find("%%Page: 1"));
    EXPECT_EQ(std::string::npos, text.find("%%Page: 2"));
    EXPECT_NE(std::string::npos, text.find("image")) << "no picture in the job";
}

// The device mode the print starts from is copied only when it lies whole
// inside the printer information: each buffer ends flush against an
// inaccessible page, so that a read of a size past its end faults.
TEST(PrintDevMode, OnlyAModeWhollyInsideTheInformationIsCopied)
{
    // The fewest bytes from which both sizes can be read: dmDriverExtra lies at offset 70 and
    // takes 2, so 72. The whole public part is 220 bytes.
    const size_t header = offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD);
    const size_t publicPart = sizeof(DEVMODEW);
    struct Case {
        const char* what;
        size_t bytes;     // of the buffer
        size_t offset;    // of the mode in it
        WORD dmSize;
        WORD driverExtra;
        bool copied;
    } cases[] = {
        {"too small to hold the sizes", offsetof(DEVMODEW, dmSize), 0, 0, 0, false},
        {"the sizes cut in two", offsetof(DEVMODEW, dmDriverExtra) + 1, 0, 0, 0, false},
        {"the mode starts at the end", 64, 64, 0, 0, false},
        {"the sizes but not the public part", header, 0, static_cast<WORD>(publicPart), 0, false},
        {"the public part but not the driver's bytes", 8 + publicPart + 16, 8, static_cast<WORD>(publicPart), 17,
         false},
        {"a public part too small to be one", 8 + publicPart, 8, 20, 0, false},
        {"whole, with the driver's bytes", 8 + publicPart + 16, 8, static_cast<WORD>(publicPart), 16, true},
    };
    // The two rows around the limit have a buffer of 8 + 220 + 16 = 244 bytes. With 17 driver
    // bytes the mode would end at 245 and is refused; with 16 it ends exactly at 244 and is
    // copied.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> bytes(c.bytes, 0x5A);
        // The sizes are written only where they fit. In the first three rows they would run past
        // the vector, so those buffers keep just the fill.
        if (c.offset + header <= c.bytes) {
            DEVMODEW* mode = reinterpret_cast<DEVMODEW*>(bytes.data() + c.offset);
            mode->dmSize = c.dmSize;
            mode->dmDriverExtra = c.driverExtra;
        }
        CGuardPage guarded(bytes.data(), bytes.size());
        ASSERT_NE(nullptr, guarded.Data());
        // The mode is addressed in the guarded memory, not in the vector, because only there does
        // a read past the end fault.
        const DEVMODEW* mode = reinterpret_cast<const DEVMODEW*>(guarded.Data() + c.offset);
        const std::vector<BYTE> copy = CopyDevModeInside(mode, guarded.Data(), guarded.Size());
        if (!c.copied) {
            EXPECT_TRUE(copy.empty());
            continue;
        }
        ASSERT_EQ(static_cast<size_t>(c.dmSize) + c.driverExtra, copy.size());
        EXPECT_EQ(0, memcmp(copy.data(), guarded.Data() + c.offset, copy.size()));
    }
    // A mode outside the buffer is not looked at.
    std::vector<BYTE> before(publicPart, 0);
    // The size is a valid one, so only the place of the mode can be the reason for refusing it.
    reinterpret_cast<DEVMODEW*>(before.data())->dmSize = static_cast<WORD>(publicPart);
    CGuardPage guarded(before.data(), before.size());
    // The range starts one byte after the mode and still ends at the guarded page, so the mode
    // begins just outside it.
    EXPECT_TRUE(CopyDevModeInside(reinterpret_cast<const DEVMODEW*>(guarded.Data()), guarded.Data() + 1,
                                  guarded.Size() - 1)
                    .empty());
}
