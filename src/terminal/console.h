#pragma once
// Reading answers from the user's console: line input byte by byte, terminal
// detection and hidden input with echo switched off.
#include <istream>
#include <string>

#include "base/error.h"

namespace pn::terminal {

// The file descriptor behind `in` (std::cin or an FdInputStream), else -1.
int InputFd(std::istream& in);

// True when `fd` is a terminal.
bool IsTerminal(int fd);

// One line without its line feed, read byte by byte so that nothing after it
// is consumed. End of input before a line feed fails ("EOF"); the bytes read
// so far are dropped.
pn::Result<std::string> ReadLine(std::istream& in);

// One line read from the terminal `fd` with echo off, exactly as typed. An
// interrupt or termination signal meanwhile restores the terminal and ends
// the process with status 2.
pn::Result<std::string> ReadHiddenLine(int fd);

}  // namespace pn::terminal
