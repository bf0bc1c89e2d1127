// Shared set-up of the ink-order dialog tests: the simulated printer's
// monitored-printer entry (found or made, its ordering values cleared), the
// driver's ordering key (the values a test changes are put back), a printer
// description of the test's own for the simulated printer, and stand-ins
// for the question and the web page of the ordering page.
#pragma once

#include "InkOrderExpInfo.h"
#include "SimPrinterFiles.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class OrderDialogEnv : public ::testing::Test {
public:
    // What the ordering-page stand-ins saw.
    static std::vector<std::wstring> openedUrls;
    static int questions;

protected:
    void SetUp() override;
    void TearDown() override;

    // A request for the first simulated printer.
    static InkOrderExpInfo Request(int orderType, const wchar_t* levels, const wchar_t* notifyCodes,
                                   const wchar_t* inkCodes);

    // HKLM values of the driver's ordering key (null deletes); put back at
    // the end of the test.
    void SetDriverString(const wchar_t* name, const wchar_t* value);
    // DWORD of the printer's entry; false when missing.
    bool EntryDword(const wchar_t* name, DWORD* value) const;
    void SetEntryDword(const wchar_t* name, DWORD value);
    // Replaces the simulated printer's description.
    void UsePrinterDescription(const std::string& text);

    // Runs the dialog with the resource module and calls act with the
    // dialog window once it shows; a dialog still open 10 s later is
    // destroyed. The dialog's result; acted tells whether act ran.
    int RunDialog(const InkOrderExpInfo& request, std::function<void(HWND)> act, bool* acted = nullptr);
    // The same around another call that runs the dialog.
    int RunWith(const std::function<int()>& run, std::function<void(HWND)> act, bool* acted = nullptr);

    std::wstring entryKey;

private:
    struct SavedValue {
        std::wstring name;
        bool present;
        std::wstring text;
    };
    std::vector<SavedValue> m_saved;
    bool m_createdEntry = false;
    std::unique_ptr<CSimPrinterFiles> m_printer;
};

// Text of a dialog item.
std::wstring ItemText(HWND dialog, int id);
// Clicks a button as the user would (BM_CLICK) and handles what follows.
void Click(HWND dialog, int id);
