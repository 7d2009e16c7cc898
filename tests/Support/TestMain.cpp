// The entry of every test program (see runTestProgram).
#include "Support/ChildProcess.h"

int main(int argc, char** argv) { return runTestProgram(argc, argv); }
