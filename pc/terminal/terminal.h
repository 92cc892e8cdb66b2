// Runs a program of the system on the stand-in PC in the user's terminal.
#pragma once

#include "pc/machine.h"

namespace pc::terminal {

// Sets the terminal up, runs the program on a fresh machine (configured from
// the environment: PC_PRINTER; a redirected standard input is read as the
// program asks for it), restores the terminal on every way out, leaves the
// program's last text screen visible, and returns the exit code.
int run(const Program& program, int argc, char** argv);

}  // namespace pc::terminal
