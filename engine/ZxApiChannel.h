// One channel of one printer (or port) over the communication library: the
// selection of a channel from the printer's list by id and mode bits, and
// the calls on the open channel. Base of the status and command channels.
#pragma once

#include "ZxApi.h"

class CZxApiChannel : public CZxApi {
public:
    // kind 1 printer name, 0 port name. With a channel id the channel is
    // selected at once (mode mask: bits the channel's mode must have).
    CZxApiChannel(int kind, const wchar_t* name, DWORD channel = 0, WORD modeMask = 0);
    virtual ~CZxApiChannel(); // does not close the channel

    // The one teardown of a channel made with new: ends its worker (the
    // class's bounded stop), cancels a receive, closes the channel and
    // deletes it. A worker that did not end keeps the channel alive: it
    // closes the channel and deletes the object itself when it ends.
    static void Dispose(CZxApiChannel* channel);

    // Channel id of row `index` of the status-channel table; 0 past the end.
    static DWORD EnumStatusChannel(int index);
    // Reply category of the status-channel table row of a channel id (1
    // binary status, 2 the other form); 0 when the id is not in the table.
    static int GetStatusChannelCategory(DWORD channel);

    // 1 when the printer's channel list is loaded, 0 when not.
    int ZXGetAvailableChannel();
    // 1 selected, 0 the id is missing or lacks a mode bit, -1 the channel
    // is open or the list cannot be had.
    int SelectChannel(DWORD channel, WORD modeMask);
    // The handle (above 0 usable); 0 when nothing is selected.
    int OpenChannel();
    void CloseChannel();

    int GetStatus(unsigned char* buffer, int* size);
    int Send(const unsigned char* bytes, int length);
    int Receive(unsigned char* buffer, int* size, int timeoutMs);
    int ReceiveCancel();

    DWORD GetSelectedChannel() const { return m_selected ? m_selectedChannel : 0; }
    WORD GetSelectedMode() const { return (m_selected && m_selectedChannel) ? m_selectedMode : 0; }
    int GetChannelHandle() const { return m_hChannel < 0 ? 0 : m_hChannel; }
    int IsChannelSelected() const { return m_selected; }
    int IsChannelOpen() const { return m_hChannel >= 0 ? 1 : 0; }
    int GetNameKind() const { return m_kind; }
    const CWideString& GetName() const { return m_name; }

protected:
    // Ends the class's worker thread with its bounded stop: true when no
    // worker remains. The base has none.
    virtual bool StopWorkerForDispose() { return true; }
    // Shares of the object: the owner's (from construction) and, while it
    // runs, its worker's. The last share to go closes the channel when the
    // owner asked for it and deletes the object.
    void AddWorkerShare() { InterlockedIncrement(&m_shares); }
    void DropShare();

    int m_kind;
    CWideString m_name;
    const ChanBuff* m_list;
    int m_listCount;
    int m_selected;
    DWORD m_selectedChannel;
    WORD m_selectedMode;
    int m_hChannel;

private:
    LONG volatile m_shares;
    LONG volatile m_closeAtEnd; // set by Dispose: the last share closes the channel
};
