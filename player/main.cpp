#include <cstdio>

#include "engine/allocator.h"
#include "engine/error.h"

// Provisional entry point: the command line is not read yet.
int main() {
  std::fputs("error: NotImplemented\n", stderr);
  return 1;
}
