/*
 * Draws the base progress bar and then, if an icon is marked as shown, paints it over the bar. The
 * setter just stores values, so a change becomes visible at the next draw; the icon is loaded and
 * destroyed within that draw.
 */
#include "IconTextPanel.h"

#include "MonitorState.h"

IconTextPanel::IconTextPanel()
    : CProgressBar(LeftToRight), m_iconId(0), m_iconTop(0), m_iconWidth(0), m_iconHeight(0), m_iconShown(0)
{
}

IconTextPanel::~IconTextPanel() = default;

void IconTextPanel::SetIcon(UINT iconId, int top, int width, int height, int shown)
{
    m_iconId = iconId;
    m_iconTop = top;
    m_iconWidth = width;
    m_iconHeight = height;
    m_iconShown = shown;
}

void IconTextPanel::Draw()
{
    CProgressBar::Draw();
    if (!m_iconShown || !m_hWnd)
        return;
    HINSTANCE module = GetMonitorState().GetBitmapModule();
    if (!module)
        return;
    // Loaded without LR_SHARED, so this method owns the icon and must destroy it.
    HICON icon = static_cast<HICON>(
        LoadImageW(module, MAKEINTRESOURCEW(m_iconId), IMAGE_ICON, m_iconWidth, m_iconHeight, 0));
    if (!icon)
        return;
    if (HDC dc = GetDC(m_hWnd)) {
        RECT client = {};
        GetClientRect(m_hWnd, &client);
        // A client area 200 wide and an icon 32 wide give x = 84.
        int x = (client.right - client.left - m_iconWidth) / 2;
        DrawIconEx(dc, x, m_iconTop, icon, m_iconWidth, m_iconHeight, 0, nullptr, DI_NORMAL);
        ReleaseDC(m_hWnd, dc);
    }
    DestroyIcon(icon);
}

void IconTextPanel::OnSize(UINT sizeType, int width, int height) { CProgressBar::OnSize(sizeType, width, height); }
