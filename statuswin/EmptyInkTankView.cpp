/*
 * Fills the place of the ink meters when no levels are shown. Initialize measures the band between
 * its two markers and hides the band controls it finds, and Move later shifts those same controls
 * with the band.
 */
#include "EmptyInkTankView.h"

namespace {

// The controls of the ink tank band in the status dialog.
const int kBandControls[] = {390, 391, 392, 393, 394, 395, 396, 397, 359, 360, 361, 362,
                             363, 364, 365, 366, 311,  30600, 30601, 30602};

} // namespace

CEmptyInkTankView::CEmptyInkTankView() : m_form(0) {}

CEmptyInkTankView::~CEmptyInkTankView() {}

int CEmptyInkTankView::Initialize(HWND dialog, HINSTANCE module, const ViewContext* context)
{
    CMonitorView::Initialize(dialog, module, context);
    if (!SetBandFromMarkers(385, 381)) return 0;
    ShowItem(30603, false);
    m_controls.clear();
    for (int id : kBandControls) {
        // Ids without a window in this dialog are left out, so Move handles only controls that
        // were found here.
        if (Item(id)) {
            m_controls.push_back(id);
            SetItem(id, false, false);
        }
    }
    return 1;
}

void CEmptyInkTankView::GetSize(int* width, int* height)
{
    BandSize(width, height);
}

void CEmptyInkTankView::Move(int x, int y)
{
    MoveBand(x, y, m_controls.data(), static_cast<int>(m_controls.size()));
}

int CEmptyInkTankView::SetViewStatus(const CPrinterStatus*, const CProgressInfo*)
{
    return 1;
}

int CEmptyInkTankView::SetForm(int form)
{
    int changed = form != m_form;
    m_form = form;
    return changed;
}

int CEmptyInkTankView::SetInkNonGenuineStr(const StatusBuff*)
{
    // The same value CInkTankView gives when there is no logo error and no text had to be cleared.
    return -2;
}
