// The start of a test program: what every test program's main does.
#pragma once

// Leaves the start mark that the test runner asked for (see
// scripts/wine-test-run), then runs the program's tests with GoogleTest's
// arguments and gives its exit code. A program whose main has a mode of its
// own (a child that a test starts) calls this for its tests.
int RunTestProgram(int argc, char** argv);
