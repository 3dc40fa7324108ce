// What an interrupted run undoes before it ends.
//
// SIGINT, SIGTERM, SIGHUP and SIGQUIT remove the temporary files of the
// images being written and give a terminal whose echo was switched off for
// a password its settings back, then end the process as the signal would
// have without the handler (so the exit status tells which signal it was).
// A signal that was ignored when the program started stays ignored.
//
// The handler may only read plain memory: what it undoes is kept in fixed
// arrays, armed before the file or the terminal change exists.
#pragma once

#include <termios.h>

#include <string>

namespace imprillo {

// Installs the handler; once per process.
void InstallInterruptCleanup();

// Claims a slot holding `pattern` (a mkstemp pattern) whose file an
// interrupt removes; -1 when none is free or the pattern is too long. The
// name is made in place, in the slot's own buffer (ArmedFilePath), so that
// a file on disk is always one the handler can see.
int ArmFileRemoval(const std::string& pattern);
char* ArmedFilePath(int slot);
// The file is gone or kept: an interrupt leaves it alone (-1: nothing).
void DisarmFileRemoval(int slot);

// An interrupt sets the terminal on fd back to `settings` until disarmed.
void ArmTerminalRestore(int fd, const termios& settings);
void DisarmTerminalRestore();

} // namespace imprillo
