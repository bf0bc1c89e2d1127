// Returns the constant 1; it reads and changes no state.
int jov_placeholder_e() { return 1; }
