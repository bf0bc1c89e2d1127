// CDoubleSidesDlg: the wait dialog of manual double-sided printing. While
// the job waits for the user to turn the paper over (wait reason 4) it
// shows the instruction text and picture, follows the hidden status window
// along with its moves, and ends when the user continues (1), or when the
// job goes on or is cancelled (2).
#pragma once

#include "AnimatedImage.h"
#include "ProgressWaitDialog.h"

#include <windows.h>

// Sent to the status window: lParam the dialog window when it is up, 0
// when it has gone (wParam 0).
#define WM_DBSIDE_DIALOG (WM_USER + 70)
// From the status window to an open double-sided dialog: end with 2.
#define WM_DBSIDE_END (WM_USER + 71)

class CDoubleSidesDlg : public ProgressWaitDialog {
public:
    enum {
        TemplateId = 105,
        IdText = 390,
        IdPicture = 391,
        IdContinue = 309,
        IdCancel = 308,
        IdReplacementText = 0xF9F,
        TextStringId = 4000,
        PictureBitmapId = 30500,
        PictureWidth = 418,
        PictureHeight = 102,
        ReplacementTop = 150,
        WaitTurnPaper = 4,
    };
    // The reason given with a job cancelled from this dialog.
    static const DWORD kCancelReason = 0xFFFF0000;

    CDoubleSidesDlg();
    ~CDoubleSidesDlg() override;

    INT_PTR DialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) override;
    // 1 at once without a meter or a job id, else the base's Run.
    int Run(DWORD waitType, CProgressMeter* meter, int nameKind, const wchar_t* printer, DWORD jobId) override;
    void End(int result) override;
    INT_PTR OnInitDialog() override;
    INT_PTR OnProgressIFStatus(WPARAM wParam, LPARAM lParam) override;
    INT_PTR OnProgressIFWait(WPARAM wParam, LPARAM lParam) override;
    INT_PTR OnResultZXStChannel(WPARAM wParam, LPARAM lParam) override;
    INT_PTR OnResultZXStatus(WPARAM wParam, LPARAM lParam) override;

    // Chooses the text control: the template's item, or for right-to-left
    // text a rich-edit control made in its place.
    void JudgeRtlRightReading();

    int IsRightToLeft() const { return m_rtl; }
    HWND GetTextWindow() const { return m_textWindow; }
    int IsFollowing() const { return m_follow; }

private:
    void PlaceNearStatusWindow();
    void SetFrameForScrolling();
    void OnButton(int id);

    int m_follow;
    HMODULE m_richEdit;
    CAnimatedImage m_picture;
    int m_rtl;
    HWND m_textWindow;
};
