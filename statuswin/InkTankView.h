// CInkTankView: the status window's band of ink meters: eight ink-meter
// controls ("QDInkMeterLIB") with a cartridge label under each, and a text
// that reports non-genuine cartridges. Each status record becomes meter
// levels and warning and error marks on the meters. Every message to a
// meter is WM_USER with the meter's kind in wParam and, where a record is
// passed, the view's InkMeterData record in lParam.
#pragma once

#include "InkTankViewBase.h"

#include "InkMeterData.h"

#include <cstdint>
#include <vector>

class CInkTankView : public CInkTankViewBase {
public:
    static const int kMeterCount = 8;

    CInkTankView();
    ~CInkTankView() override;

    int Initialize(HWND dialog, HINSTANCE module, const ViewContext* context) override;
    int EnableWindow(int flag) override;
    int ShowWindow(int flag) override;
    void GetSize(int* width, int* height) override;
    void Move(int x, int y) override;
    int SetViewStatus(const CPrinterStatus* status, const CProgressInfo* progress) override;

    // Sets up every meter for the colour of its ink code.
    virtual void SetInkCodes(HWND dialog, const WORD codes[kMeterCount]);
    // Writes the cartridge label of every meter.
    virtual void SetInkLayout(const WORD codes[kMeterCount], const uint8_t extra[kMeterCount]);

    // 1 pop-up, 2 detailed, 4 hidden progress; 1 when the form changed.
    int SetForm(int form) override;
    int TakeGroupChange() override;
    int GetGroupFlag() const override { return m_group; }
    int SetInkNonGenuineStr(const StatusBuff* record) override;
    // Shows or hides (SW_HIDE, clearing it) the non-genuine text.
    void ShowNonGenuineText(int command);

    int GetForm() const { return m_form; }
    int GetInkCount() const { return m_inkCount; }
    int AreMetersShown() const { return m_metersShown; }
    const InkMeterData& GetMeterData() const { return m_data; }

private:
    // One update of a meter in a poll: its kind and what the meter reads of
    // the record for the kinds a poll sends (its slot's level, the option
    // and the command).
    struct MeterUpdate {
        int kind;
        bool withRecord;
        INT32 level;
        INT32 option;
        INT32 command;
        bool operator==(const MeterUpdate& other) const
        {
            return kind == other.kind && withRecord == other.withRecord && level == other.level &&
                   option == other.option && command == other.command;
        }
    };

    bool NonGenuineLayout() const { return m_form == 2 && m_group; }
    // Sends the update at once; inside a poll it is collected instead.
    void Send(int meter, int kind, bool withRecord);
    // A poll sends each meter its updates only when they differ from those
    // of the poll before: a meter redraws at every update, and a steady
    // printer gives the same updates at every poll. Anything sent outside
    // a poll, and a meter enabled again, make the next poll send all.
    void BeginPollUpdates();
    void EndPollUpdates();
    void ResetMeters();
    // The handling of a status without usable levels.
    void ShowNoLevels(const CPrinterStatus* status);
    void SendMarks(uint64_t condition, bool errors);

    int m_form;
    int m_metersShown;
    InkMeterData m_data;
    int m_inkCount;
    WORD m_codes[kMeterCount];
    uint8_t m_extra[kMeterCount];
    bool m_levelUpdate[kMeterCount];
    bool m_collecting;
    std::vector<MeterUpdate> m_pollUpdates[kMeterCount];
    std::vector<MeterUpdate> m_sentUpdates[kMeterCount];
    bool m_sentKnown[kMeterCount];
    int m_group;
    int m_previousGroup;
    RECT m_groupBand;
    HINSTANCE m_classModule;  // the module the view registered the gauge classes under, or null
};
