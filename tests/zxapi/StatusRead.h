// A status read on an open channel as a host makes it: the size query, then
// the read into a buffer of that size.
#pragma once

class CZxApiChannel;

// The read's result, or the size query's when that failed (neither -4, the
// size answer, nor a reply length).
int ReadStatus(CZxApiChannel& channel);
