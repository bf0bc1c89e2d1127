// The ink sector graph over a dialog item: its class, its place, what it
// draws (dial, needle, hub) and what it leaves behind.
#include "SectorGraph.h"

#include "KitTestEnv.h"
#include "ResIds.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);
const COLORREF kSector = 0x999999;

bool ClassRegistered(HINSTANCE module)
{
    WNDCLASSW wc = {};
    return GetClassInfoW(module, kRemainInkViewClassName, &wc) != 0;
}

class SectorGraphTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kit::UseResModule();
        host.reset(new kit::CHostDialog(IDD_GRAPH_HOST));
        ASSERT_TRUE(host->Create());
        item = host->Item(IDC_GRAPH_PLACE);
        ASSERT_NE(nullptr, item);
        // A known size, so that the geometry can be told in pixels.
        kit::SizeItem(item, 200, 100);
    }
    void TearDown() override
    {
        host.reset();
        kit::PumpPending();
    }

    std::unique_ptr<kit::CHostDialog> host;
    HWND item = nullptr;
};

TEST_F(SectorGraphTest, TakesThePlaceOfTheItemAndDrawsTheDialAtZero)
{
    auto graph = std::make_unique<CSectorGraph>();
    graph->SetModule(kit::ResModule());
    ASSERT_EQ(1, graph->CreateOnDlgItem(host->GetHandle(), IDC_GRAPH_PLACE, WS_CHILD));
    HWND window = graph->GetHandle();
    ASSERT_NE(nullptr, window);

    // A child of the dialog with the item's id, over the hidden item.
    EXPECT_EQ(host->GetHandle(), GetParent(window));
    EXPECT_EQ(IDC_GRAPH_PLACE, GetDlgCtrlID(window));
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_FALSE(IsWindowVisible(item));
    RECT itemRect = {}, graphRect = {};
    GetWindowRect(item, &itemRect);
    GetWindowRect(window, &graphRect);
    EXPECT_EQ(itemRect.left, graphRect.left);
    EXPECT_EQ(itemRect.top, graphRect.top);
    EXPECT_EQ(200, graphRect.right - graphRect.left);
    EXPECT_EQ(100, graphRect.bottom - graphRect.top);
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    EXPECT_STREQ(L"JOVRemainInkViewClass", className);
    EXPECT_TRUE(ClassRegistered(kit::ResModule()));
    EXPECT_EQ(graph.get(), CChildWindowBase::GetCurrentGraph());

    // 200 x 100: centre (100, 88), radii 70 and 80, the needle 59 long
    // pointing at the left end of the dial.
    SectorGeometry g = graph->GetGeometry();
    EXPECT_EQ(100, g.centreX);
    EXPECT_EQ(88, g.centreY);
    EXPECT_EQ(70, g.radiusX);
    EXPECT_EQ(80, g.radiusY);
    EXPECT_EQ(30, g.leftStart.x);
    EXPECT_EQ(88, g.leftStart.y);
    EXPECT_EQ(170, g.rightStart.x);
    EXPECT_EQ(88, g.rightStart.y);
    EXPECT_EQ(41, g.needleEnd.x);
    EXPECT_EQ(88, g.needleEnd.y);

    kit::CClientShot shot = kit::Redraw(window);
    ASSERT_EQ(200, shot.Width());
    struct Probe {
        int x, y;
        COLORREF colour;
        const char* what;
    } probes[] = {
        {100, 40, kSector, "upper half of the dial"},
        {150, 70, kSector, "right of the dial"},
        {50, 80, kSector, "left of the dial, above the needle"},
        {100, 88, kBlack, "hub centre"},
        {105, 88, kBlack, "hub"},
        {100, 82, kBlack, "hub top"},
        {60, 88, kBlack, "needle"},
        {45, 88, kBlack, "needle near its end"},
        {100, 95, kWhite, "below the diameter"},
        {150, 95, kWhite, "below the right half"},
        {10, 50, kWhite, "left of the ellipse"},
        {190, 50, kWhite, "right of the ellipse"},
        {100, 3, kWhite, "above the ellipse"},
        {35, 20, kWhite, "corner outside the ellipse"},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(p.colour, shot.At(p.x, p.y)) << p.what << " at " << p.x << "," << p.y;

    // The outline: going down the middle column, the first drawn pixel is
    // the black edge at the top of the ellipse, the dial grey after it.
    int edge = -1;
    for (int y = 0; y < 40 && edge < 0; ++y)
        if (shot.At(100, y) != kWhite)
            edge = y;
    EXPECT_GE(edge, 8);
    EXPECT_LE(edge, 9);
    EXPECT_EQ(kBlack, shot.At(100, edge));
    EXPECT_EQ(kSector, shot.At(100, edge + 2));
    // The needle is thicker than one pixel; the dial's edge at the right is
    // one pixel.
    EXPECT_EQ(kBlack, shot.At(70, 87));
    EXPECT_EQ(kSector, shot.At(165, 80));
}

TEST_F(SectorGraphTest, DestructionRemovesTheWindowAndTheClass)
{
    auto graph = std::make_unique<CSectorGraph>();
    graph->SetModule(kit::ResModule());
    ASSERT_EQ(1, graph->CreateOnDlgItem(host->GetHandle(), IDC_GRAPH_PLACE, WS_CHILD));
    HWND window = graph->GetHandle();
    EXPECT_EQ(1, graph->Invalidate(FALSE));
    graph.reset();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(ClassRegistered(kit::ResModule()));
    EXPECT_EQ(nullptr, CChildWindowBase::GetCurrentGraph());
    // The dialog keeps working without it: a repaint draws no graph.
    kit::Redraw(host->GetHandle());
    EXPECT_FALSE(IsWindowVisible(item));

    // A new graph registers the class again.
    CSectorGraph again;
    again.SetModule(kit::ResModule());
    EXPECT_EQ(1, again.CreateOnDlgItem(host->GetHandle(), IDC_GRAPH_PLACE, WS_CHILD));
}

TEST_F(SectorGraphTest, FailsWithoutAWindowWhenTheClassCannotBeRegistered)
{
    // Somebody else holds the class name under the module.
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = kit::ResModule();
    wc.lpszClassName = kRemainInkViewClassName;
    ASSERT_NE(0, RegisterClassW(&wc));

    {
        CSectorGraph graph;
        graph.SetModule(kit::ResModule());
        EXPECT_EQ(0, graph.CreateOnDlgItem(host->GetHandle(), IDC_GRAPH_PLACE, WS_CHILD));
        EXPECT_EQ(nullptr, graph.GetHandle());
        EXPECT_EQ(nullptr, graph.GetParentWindow());
        EXPECT_EQ(0, graph.GetControlId());
        const RECT& r = graph.GetClientRectangle();
        EXPECT_EQ(0, r.right - r.left);
        EXPECT_EQ(0, graph.Invalidate(TRUE));
        EXPECT_EQ(nullptr, CChildWindowBase::GetCurrentGraph());
        // The item stays hidden.
        EXPECT_FALSE(IsWindowVisible(item));
    }
    UnregisterClassW(kRemainInkViewClassName, kit::ResModule());
}

TEST_F(SectorGraphTest, AMissingItemMakesNoWindow)
{
    CSectorGraph graph;
    graph.SetModule(kit::ResModule());
    EXPECT_EQ(0, graph.CreateOnDlgItem(host->GetHandle(), 4711, WS_CHILD));
    EXPECT_EQ(nullptr, graph.GetHandle());
    EXPECT_EQ(0, graph.CreateOnDlgItem(nullptr, IDC_GRAPH_PLACE, WS_CHILD));
}

} // namespace
