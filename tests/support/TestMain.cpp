// The main of the test programs that have no mode of their own. It is an
// object of its own in the support library, so that a program with its own
// main does not get this one too.
#include "TestProgram.h"

int main(int argc, char** argv)
{
    return RunTestProgram(argc, argv);
}
