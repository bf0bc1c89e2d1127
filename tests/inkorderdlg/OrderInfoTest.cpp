// The order data of the ink-order dialog: the request's texts parsed, the
// driver's thresholds, texts and cartridge names, and the main message.
#include "InkOrderInfo.h"

#include "KitTestEnv.h"
#include "OrderDialogEnv.h"
#include "SimFixture.h"

#include <string>
#include <vector>

namespace {

class OrderInfoTest : public OrderDialogEnv {
protected:
    // Order data built from a request with the resource module.
    void Build(int orderType, const wchar_t* levels, const wchar_t* codes = L"1507061001030405",
               const wchar_t* notify = L"1206050801020304")
    {
        InkOrderExpInfo request = Request(orderType, levels, notify, codes);
        ASSERT_EQ(1, info.ReBuildOrderInfo(kit::ResModule(), &request));
    }
    std::wstring Message(const int* secondLine = nullptr, int* result = nullptr)
    {
        CWideString out = L"stale";
        int r = info.GetMainMessage(kit::ResModule(), secondLine, out);
        if (result)
            *result = r;
        return out.GetText();
    }

    CInkOrderInfo info;
};

TEST_F(OrderInfoTest, LevelTextsGiveTwoCharactersPerInk)
{
    struct Case {
        const wchar_t* text;
        std::vector<int> levels;
    } cases[] = {
        {L"1E05NA", {30, 5, 255}},
        {L"1E05N", {30, 5}},          // a trailing single character is ignored
        {L"reWEci", {254, 254, 253}}, // the codes ignore case
        {L"G1", {0}},                 // no hexadecimal first digit: 0
        {L"1G", {16}},                // no second digit: the first one x 16
        {L"ff00", {255, 0}},
        {L"010203040506070809", {1, 2, 3, 4, 5, 6, 7, 8}}, // at most eight
    };
    for (const Case& c : cases) {
        CInkOrderInfo parsed;
        parsed.ParseInkRemain(c.text);
        EXPECT_EQ(1, parsed.IsLevelsRead()) << c.text;
        EXPECT_EQ(static_cast<int>(c.levels.size()), parsed.GetLevelCount()) << c.text;
        for (int k = 0; k < 8; ++k) {
            int expected = k < static_cast<int>(c.levels.size()) ? c.levels[k] : 0;
            EXPECT_EQ(expected, parsed.GetInkLevel(0, k)) << c.text << " slot " << k;
        }
    }

    // An empty text clears the levels but does not count as read.
    CInkOrderInfo empty;
    empty.ParseInkRemain(L"");
    EXPECT_EQ(0, empty.IsLevelsRead());
    EXPECT_EQ(0, empty.GetInkLevel(0, 0));
    EXPECT_EQ(-1, empty.GetInkLevel(0, 8));
}

TEST_F(OrderInfoTest, InkCodesAndNotifyCodesAreDecimalFields)
{
    CInkOrderInfo parsed;
    parsed.SetInkCode(L"01");
    EXPECT_EQ(1, parsed.GetInkCode(0));
    for (int k = 1; k < 8; ++k)
        EXPECT_EQ(0, parsed.GetInkCode(k));
    parsed.SetInkCode(nullptr); // changes nothing
    EXPECT_EQ(1, parsed.GetInkCode(0));
    parsed.SetInkCode(L"150706100103040599");
    EXPECT_EQ(15, parsed.GetInkCode(0));
    EXPECT_EQ(5, parsed.GetInkCode(7));

    parsed.ParseNotifyCodes(L"120605080");
    EXPECT_EQ(12, parsed.GetNotifyCode(0));
    EXPECT_EQ(8, parsed.GetNotifyCode(3));
    EXPECT_EQ(0, parsed.GetNotifyCode(4));
    EXPECT_EQ(-1, parsed.GetNotifyCode(8));
    // Kind 1 counts the slots with colour 1, 8 or 12; kind 2 the others.
    EXPECT_EQ(0, parsed.FindSlot(1, 0));
    EXPECT_EQ(3, parsed.FindSlot(1, 1));
    EXPECT_EQ(1, parsed.FindSlot(2, 0));
    EXPECT_EQ(-1, parsed.FindSlot(1, 2));
}

TEST_F(OrderInfoTest, RequestAndDriverValuesAreTakenOver)
{
    InkOrderExpInfo request = Request(kOrderAuto10, L"50", L"12", L"15");
    EXPECT_EQ(0, info.ReBuildOrderInfo(nullptr, &request));
    EXPECT_EQ(0, info.ReBuildOrderInfo(kit::ResModule(), nullptr));

    SetDriverString(L"BorderLine", L"30,15");
    SetDriverString(L"Custom_BtnRemindMeLater", L"Later");
    Build(kOrderAuto10, L"50");
    EXPECT_EQ(std::wstring(JovSim::kPrinterName), info.GetPrinterName().GetText());
    EXPECT_EQ(kOrderAuto10, info.GetOrderType());
    // Fewer than four fields repeat the last one.
    EXPECT_EQ(30u, info.GetThreshold(0));
    EXPECT_EQ(15u, info.GetThreshold(1));
    EXPECT_EQ(15u, info.GetThreshold(3));
    EXPECT_EQ(15u, info.GetBorderOfType(kOrderAuto10));
    EXPECT_EQ(100u, info.GetBorderOfType(kOrderMenu));
    EXPECT_EQ(std::wstring(JovSim::kWhereToBuyText), info.GetBuyText().GetText());
    EXPECT_EQ(std::wstring(L"Later"), info.GetRemindText().GetText());
    EXPECT_TRUE(info.GetCancelText().IsEmpty());
}

TEST_F(OrderInfoTest, CartridgeNamesComeFromTheTablesOrTheDriversOverrides)
{
    // Code 1 alone leaves seven unknown codes: the default codes are used.
    Build(kOrderMenu, L"", L"01", L"");
    CWideString name, detail;
    info.GetInkText(0, 0, 1, name);
    EXPECT_STREQ(L"Light Light Black", name.GetText());
    info.GetInkText(0, 4, 1, name);
    info.GetInkText(0, 4, 2, detail);
    EXPECT_STREQ(L"Black", name.GetText());
    EXPECT_STREQ(L"J16\r\nJ26", detail.GetText());
    info.GetInkText(0, 7, 1, name);
    EXPECT_STREQ(L"Yellow", name.GetText());
    EXPECT_EQ(0, info.GetInkText(0, 8, 1, name));
    EXPECT_TRUE(name.IsEmpty());

    // The driver's names replace those of the tables, with their details
    // (empty when the driver gives none).
    SetDriverString(L"015", L"Super Black");
    SetDriverString(L"115", L"SB-1");
    SetDriverString(L"011", L"Deep Grey");
    SetDriverString(L"111", nullptr);
    CInkOrderInfo overridden;
    InkOrderExpInfo request = Request(kOrderMenu, L"", L"", L"1507061001030405");
    ASSERT_EQ(1, overridden.ReBuildOrderInfo(kit::ResModule(), &request));
    overridden.GetInkText(0, 4, 1, name);
    overridden.GetInkText(0, 4, 2, detail);
    EXPECT_STREQ(L"Super Black", name.GetText());
    EXPECT_STREQ(L"SB-1", detail.GetText());
    overridden.GetInkText(0, 0, 1, name);
    overridden.GetInkText(0, 0, 2, detail);
    EXPECT_STREQ(L"Deep Grey", name.GetText());
    EXPECT_TRUE(detail.IsEmpty());
    overridden.GetInkText(0, 5, 1, name);
    EXPECT_STREQ(L"Cyan", name.GetText());

    // Without a module nothing is found.
    CWideString n, d;
    EXPECT_EQ(0, overridden.GetCartridgeNumber(nullptr, 0, n, d));
    EXPECT_EQ(0, overridden.GetCartridgeNumber(kit::ResModule(), -1, n, d));
}

TEST_F(OrderInfoTest, FourInkModelsInksAreNamedByItsProfile)
{
    // The second model reports black, cyan, magenta and yellow at slots
    // 0-3 and nothing after them; its profile's cartridge entries name them,
    // so its codes are kept and its four inks listed, each with its colour's
    // name and its cartridge as the first model's are.
    InkOrderExpInfo request = Request(kOrderAuto20, L"3C0F3C3C", L"01020304", L"01030405");
    request.printerName = JovSim::kPrinterNameOther;
    request.driverName = JovSim::kDriverName2;
    request.modelId = JovSim::kModelId2;
    ASSERT_EQ(1, info.ReBuildOrderInfo(kit::ResModule(), &request));
    const wchar_t* const colours[4] = {L"Black", L"Cyan", L"Magenta", L"Yellow"};
    const wchar_t* const cartridges[4] = {L"J30 Black", L"J31 Cyan", L"J32 Magenta", L"J33 Yellow"};
    const WORD kCodes[4] = {1, 3, 4, 5};
    CWideString name, detail;
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(kCodes[slot], info.GetInkCode(slot)) << slot;
        info.GetInkText(0, slot, 1, name);
        info.GetInkText(0, slot, 2, detail);
        EXPECT_STREQ(colours[slot], name.GetText()) << slot;
        EXPECT_STREQ(cartridges[slot], detail.GetText()) << slot;
    }
    info.GetInkText(0, 4, 1, name);
    EXPECT_TRUE(name.IsEmpty()) << "the model has no fifth ink";
    info.SetShutOffMode(kShutOffOff);
    const int secondLine[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    const std::wstring message = Message(secondLine);
    EXPECT_NE(std::wstring::npos, message.find(L":\r\nCyan J31 Cyan\r\n")) << std::string(message.begin(), message.end());
}

TEST_F(OrderInfoTest, MainMessageByOrderTypeAndShutOffMode)
{
    const std::wstring printer = JovSim::kPrinterName;
    const std::wstring buy = JovSim::kWhereToBuyText;

    // Menu, shut-off off, format 1: the buy text and the printer name.
    Build(kOrderMenu, L"");
    info.SetShutOffMode(kShutOffOff);
    int result = -1;
    EXPECT_EQ(L"Click " + buy + L" to order ink for " + printer + L".", Message(nullptr, &result));
    EXPECT_EQ(1, result);

    // Second threshold: the inks below 10 % or at 0, not the missing one.
    Build(kOrderAuto10, L"1E0800FF64646464");
    info.SetShutOffMode(kShutOffOff);
    EXPECT_EQ(L"Ink is running low:\r\nLight Magenta\r\nLight Cyan\r\nLess than 10% of the ink remains. Click " + buy +
                  L" to order ink for " + printer + L", or Remind Me Later to be reminded at 5%.",
              Message());
    // With second lines the details follow the names.
    const int secondLine[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_NE(std::wstring::npos, Message(secondLine).find(L"\r\nLight Magenta J15 Light Magenta\r\n"));

    // Shut-off on: the other message family (buy text, list, remind text).
    info.SetShutOffMode(kShutOffOn);
    EXPECT_EQ(L"Click " + buy + L" to order:\r\nLight Magenta\r\nLight Cyan\r\nor Remind Me Later to be reminded later.",
              Message());

    // Not known yet: no message, but no failure either.
    info.SetShutOffMode(kShutOffUnknown);
    EXPECT_EQ(L"", Message(nullptr, &result));
    EXPECT_EQ(1, result);

    // Without a custom buy text the resource's default is used.
    SetDriverString(L"Custom_BtnWhereToBuy", nullptr);
    Build(kOrderAuto00, L"1E0800FF64646464");
    info.SetShutOffMode(kShutOffOff);
    EXPECT_EQ(L"Ink is expended:\r\nLight Cyan\r\nClick Buy Now to order ink for " + printer + L".", Message());

    // An order type outside the five gives no message.
    Build(9, L"1E");
    info.SetShutOffMode(kShutOffOff);
    EXPECT_EQ(L"", Message(nullptr, &result));
    EXPECT_EQ(0, result);
}

TEST_F(OrderInfoTest, CustomTemplatesAreUsedOnlyWithTheirArguments)
{
    struct Case {
        const wchar_t* custom;
        const wchar_t* expected;
        int result;
    } cases[] = {
        {L"[%s|%d|%s|%s|%s|%d]", L"[\r\nCyan\r\n|20|B|JOV Sim Printer|Later|10]", 1},
        {L"Low: %s at %d%%", L"", 0},           // too few conversions
        {L"%s%d%s%s%s%d%s", L"", 0},            // one too many
        {L"%s%s%s%s%s%s", L"", 0},              // numbers where texts are given
        {L"%s%d%s%n%s%d", L"", 0},              // %n writes memory
    };
    SetDriverString(L"Custom_BtnWhereToBuy", L"B");
    SetDriverString(L"Custom_BtnRemindMeLater", L"Later");
    for (const Case& c : cases) {
        SetDriverString(L"Custom_Msg20", c.custom);
        CInkOrderInfo custom;
        InkOrderExpInfo request = Request(kOrderAuto20, L"6464646464106464", L"", L"1507061001030405");
        ASSERT_EQ(1, custom.ReBuildOrderInfo(kit::ResModule(), &request));
        custom.SetShutOffMode(kShutOffOff);
        CWideString out;
        EXPECT_EQ(c.result, custom.GetMainMessage(kit::ResModule(), nullptr, out)) << c.custom;
        EXPECT_STREQ(c.expected, out.GetText()) << c.custom;
    }
}

} // namespace
