// Returns the constant 1 and touches no state.
int jov_placeholder_f() { return 1; }
