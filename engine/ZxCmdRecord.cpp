/*
 * Gives each record its own command and reply bytes; the setters and CopyFrom allocate through
 * CopyPart, which leaves its part empty when memory runs out.
 */
#include "ZxCmdRecord.h"

#include <cstring>
#include <new>

namespace {
bool CopyPart(unsigned char*& target, int& targetLength, const unsigned char* bytes, int length)
{
    // The old buffer is freed first, so bytes must not point into it.
    delete[] target;
    target = nullptr;
    targetLength = 0;
    if (!bytes || length <= 0)
        return true;
    target = new (std::nothrow) unsigned char[static_cast<size_t>(length) + 1];
    if (!target)
        return false;
    std::memcpy(target, bytes, static_cast<size_t>(length));
    target[length] = 0;
    targetLength = length;
    return true;
}
} // namespace

// The members' null defaults are set before CopyFrom runs, so its Clear frees nothing; a failed
// copy shows only as an empty record.
ZxCmdRecord::ZxCmdRecord(const ZxCmdRecord& other) { CopyFrom(other); }

ZxCmdRecord& ZxCmdRecord::operator=(const ZxCmdRecord& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

bool ZxCmdRecord::SetCommand(const unsigned char* bytes, int length)
{
    return CopyPart(command, commandLength, bytes, length);
}

bool ZxCmdRecord::SetReply(const unsigned char* bytes, int length) { return CopyPart(reply, replyLength, bytes, length); }

bool ZxCmdRecord::CopyFrom(const ZxCmdRecord& other)
{
    // Without this test Clear would free the source before it is copied.
    if (this == &other)
        return true;
    Clear();
    if (!SetCommand(other.command, other.commandLength) || !SetReply(other.reply, other.replyLength)) {
        Clear();
        return false;
    }
    result = other.result;
    return true;
}

void ZxCmdRecord::Clear()
{
    delete[] command;
    delete[] reply;
    command = nullptr;
    reply = nullptr;
    commandLength = 0;
    replyLength = 0;
    result = 0;
}
