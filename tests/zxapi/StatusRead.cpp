/*
 * Reads one status reply with two calls on the channel.
 */
#include "StatusRead.h"

#include "ZxApiChannel.h"

#include <vector>

int ReadStatus(CZxApiChannel& channel)
{
    int size = 0;
    int first = channel.GetStatus(nullptr, &size);
    if (first != -4 && first <= 0)
        return first;
    // The extra byte gives data() a real buffer even when size is 0.
    std::vector<unsigned char> reply(static_cast<size_t>(size) + 1);
    return channel.GetStatus(reply.data(), &size);
}
