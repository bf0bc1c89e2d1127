// One function without state or dependencies that just returns 1.
int jov_placeholder_s() { return 1; }
