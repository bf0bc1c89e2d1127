// Process-wide model values of the monitor state that the status decoder
// needs. The full monitor state object takes these over; until a status
// window reads the model profile, the defaults hold.
#pragma once

// Number of ink positions of the model (the model profile's ink count).
// Default 4.
int GetInkColorNum();
void SetInkColorNum(int count);
