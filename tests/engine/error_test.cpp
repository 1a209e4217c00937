#include "engine/error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

// The name printed after "error: " says what the system said, where it said something known.
TEST(ErrorFromErrno, KnownErrorsHaveTheirOwnNames) {
  const struct {
    int err;
    const char* name;
  } cases[] = {
      {EISDIR, "IsDir"},       {ELOOP, "SymLinkLoop"},          {ENOTDIR, "NotDir"},
      {EACCES, "AccessDenied"}, {ENAMETOOLONG, "NameTooLong"}, {EXDEV, "Unexpected"},
  };
  for (const auto& k : cases) EXPECT_EQ(std::string(errorName(errorFromErrno(k.err))), k.name) << k.err;
}

}  // namespace
