// TroubleshootGuideDialog: the step-by-step trouble-shooting guide that the
// status window's trouble-shooting button shows for some printer states
// (template 103). An RCDATA resource of the user-interface resource module
// describes the guide, little-endian:
//   WORD page count n
//   n x { WORD text string id, WORD picture count (0 none),
//         WORD first bitmap id (the pictures are consecutive ids),
//         WORD flags: 0x8 finish shown, 0x4 back enabled, 0x2 next shown,
//                     0x1 OK shown }
//   the dialog title, NUL-terminated ANSI text (system code page).
// The user pages with back and next; finish, OK and closing end it.
#pragma once

#include "AnimatedImage.h"
#include "ModalDialogBase.h"
#include "WideString.h"

#include <windows.h>

class TroubleshootGuideDialog : public CModalDialogBase {
public:
    enum {
        TemplateId = 103,
        ItemImage = 230,
        ItemText = 231,
        ItemBack = 232,
        ItemNext = 233,
        ItemFinish = 234,
        ImageWidth = 160,
        ImageHeight = 120,
    };
    enum PageFlags { FlagOk = 0x1, FlagNext = 0x2, FlagBack = 0x4, FlagFinish = 0x8 };

    explicit TroubleshootGuideDialog(HWND parent);
    ~TroubleshootGuideDialog() override;

    INT_PTR DialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) override;
    void BindControls(HWND hDlg) override;
    // Shows the guide (a resource of the user-interface resource module)
    // until the user ends it: IDOK, or -1 when the dialog cannot be made.
    virtual int Run(HRSRC guide);
    virtual void EndWithOk();
    virtual BOOL OnInitDialog();

    int GetPageIndex() const { return m_page; }
    int GetPageCount() const { return m_pageCount; }
    const CWideString& GetTitle() const { return m_title; }

private:
    struct Page {
        UINT textId;
        UINT pictureCount;
        UINT firstPicture;
        UINT flags;
    };
    // False when the guide cannot be read; a guide whose table is cut short
    // keeps the pages it holds in full.
    bool ReadGuide(HINSTANCE module);
    Page GetPage(int index) const;
    void ShowPage(int index);
    void MovePage(int step);

    CAnimatedImage m_image;
    CWindowBase m_finish;
    CWindowBase m_back;
    CWindowBase m_next;
    CWindowBase m_ok;
    HRSRC m_resource;
    int m_pageCount;
    CWideString m_title;
    const BYTE* m_pages;
    int m_page;
    HINSTANCE m_textModule;
};
