#pragma once

#include <functional>
#include <string>

// The terminal melodrift-cli runs in: the interrupt key, the width, whether the live line can
// be drawn, and a question's answer. POSIX: signals and termios-free reads; Windows: the
// console API (console_win.cpp).

// Makes standard output and error take UTF-8 (and, on Windows, standard error the terminal's
// escape sequences).
void PrepareConsole();

// From now on the first interrupt (Ctrl-C) calls onFirst on a thread of its own and ends any
// ReadAnswerLine; a second one calls beforeExit and ends the process at once with exitStatus.
// On POSIX, SIGTERM and SIGHUP count as interrupts that cannot wait: onFirst runs, then at once
// beforeExit, and the run's exit status becomes 128 + the signal's number.
void StartInterruptWatch(std::function<void()> onFirst, std::function<void()> beforeExit,
                         int exitStatus);
// The exit status of a run that an interrupt ended (exitStatus unless a signal said otherwise).
int InterruptExitStatus();

// The jobs' lines go to standard error, so it is the terminal that matters there.
int TerminalWidth();     // columns of the terminal on standard error, 80 when unknown
bool IsLiveTerminal();   // standard error is a terminal that can redraw a line
bool InputIsTerminal();  // standard input is a terminal someone can answer on

// One line typed on the terminal, without its end. False on an interrupt or at the end of
// input (a line end is then still owed to the terminal).
bool ReadAnswerLine(std::string& line);
