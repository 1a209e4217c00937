#pragma once
// Messages to standard error: each written whole under one process-wide recursive lock.
#include <cstddef>
#include <mutex>
#include <string_view>

std::recursive_mutex& stderrLock();

// Writes text to standard error in one piece under the lock; a failed write is ignored.
void printMessage(std::string_view text);
