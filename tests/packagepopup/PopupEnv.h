// Shared set-up of the ink pop-up tests: the simulated printer's
// monitored-printer entry with its IC_JP keys, the shop site-number file,
// the ordering-page stand-in, a watch on the dialogs this thread makes and
// shows, and a timer that acts on the windows while a pop-up call runs.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// One action of a run: done once, on the first visible, enabled window of
// this thread that has the item.
struct PopupStep {
    int itemId;
    std::function<void(HWND)> act;
};

class PopupEnv : public ::testing::Test {
public:
    static std::vector<std::wstring> openedUrls;

protected:
    void SetUp() override;
    void TearDown() override;

    // Makes (or finds) the printer's entry; its key path.
    std::wstring PrepareEntry(const wchar_t* printer);
    // "<entry>\IC_JP" (with Disable when given) and its ink key with Color
    // (none when null).
    void MakeInkKey(const std::wstring& entry, const wchar_t* inkNumber, const wchar_t* colour,
                    DWORD disable = 0);
    static DWORD InkDword(const std::wstring& entry, const wchar_t* inkNumber, const wchar_t* name,
                          DWORD missing = 0xDEADBEEF);
    // The site-number file of the ordering service (null removes it).
    void SetSiteNumberFile(const wchar_t* siteNumber);

    // Runs the call with the steps; windows still open 15 s after the start
    // are closed. The steps that ran.
    int RunSteps(const std::function<void()>& call, std::vector<PopupStep> steps);

    // Dialogs made and shown on this thread during the last RunSteps.
    int dialogsCreated = 0;
    int dialogsShown = 0;

    std::wstring entryKey; // the simulated printer's entry

private:
    std::vector<std::wstring> m_createdEntries;
    std::vector<std::wstring> m_icJpKeys;
    bool m_siteFileWritten = false;
};

std::wstring ItemText(HWND dialog, int id);
std::wstring WindowTitle(HWND window);
void Click(HWND dialog, int id);
// The colour at the middle of the picture item.
COLORREF PictureCentre(HWND popup);
