// One queued printer command with its outcome: the command bytes, the
// printer's reply bytes and the send result (reply length, 0 for no reply,
// or a negative error). Both buffers are owned and end with one zero byte
// beyond their length; copies are deep.
#pragma once

struct ZxCmdRecord {
    unsigned char* command = nullptr;
    int commandLength = 0;
    unsigned char* reply = nullptr;
    int replyLength = 0;
    int result = 0;

    ZxCmdRecord() = default;
    ZxCmdRecord(const ZxCmdRecord& other);
    ZxCmdRecord& operator=(const ZxCmdRecord& other);
    ~ZxCmdRecord() { Clear(); }

    // Each replaces its part with a copy of the bytes; a part of length 0
    // or with no bytes is left empty. False when no memory could be had.
    bool SetCommand(const unsigned char* bytes, int length);
    bool SetReply(const unsigned char* bytes, int length);
    // Deep copy of another record; false when a buffer could not be had
    // (the record is then cleared).
    bool CopyFrom(const ZxCmdRecord& other);
    // Frees both buffers and zeroes the record.
    void Clear();
};
