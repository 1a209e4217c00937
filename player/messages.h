#pragma once
// Messages to standard error: each written whole under one process-wide recursive lock.
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

std::recursive_mutex& stderrLock();

// Writes text to standard error in one piece under the lock; a failed write is ignored.
void printMessage(std::string_view text);

// Text from the command line made safe to echo: control bytes (C0, DEL, C1) and bytes that are
// not valid UTF-8 become "\xNN", so an argument cannot send escape sequences to the terminal.
std::string escapeControlBytes(std::string_view text);
