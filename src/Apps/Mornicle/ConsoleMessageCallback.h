// The console message sink of the converter.
//
//   kind 1: "Error: " and the text to standard error, with an end of line
//           unless the text ends with one;
//   kind 5: "Warning: " and the text to standard error, the same way;
//   kind 2: the text unchanged to standard output (progress, help);
//   kind 3: shows the text (a password prompt) on the terminal and reads one
//           line from standard input, returned without its end of line (null
//           at end of input). The prompt goes to the controlling terminal
//           (/dev/tty), or to standard error when there is none, never to
//           standard output, which may be a log or a pipe. When standard
//           input is a terminal the line is read with echo switched off,
//           because it is a password; the terminal's settings come back on
//           every way out, an interrupt included, and what was typed ahead
//           of the prompt is kept. The prompt's line is ended afterwards;
//   kind 4 and others: nothing.
// Standard output is flushed before anything goes to standard error, so the
// two keep their order on a terminal.
// The line returned for kind 3 lives in a buffer of static duration that the
// next read wipes and overwrites.
#pragma once

namespace imprillo {

const char* ConsoleMessageCallback(int kind, const char* text, void* user_data);

// Whether the console can ask for a password: standard input is a terminal.
// Read from a file or a pipe, a prompt would take the lines meant for
// someone else (the rest of a list a shell loop reads) as passwords.
bool ConsoleCanPrompt();

} // namespace imprillo
