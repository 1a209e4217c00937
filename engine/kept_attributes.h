#pragma once
// What a file that replaces another keeps of it: its owner (when run as root), group, access ACL
// and permission bits (never setuid or setgid).
#include <cstddef>
#include <sys/stat.h>
#include <sys/types.h>

#include "engine/file_target.h"

// 4 bytes of header and 8 an entry: room for a thousand entries.
constexpr size_t acl_room = 8192;

struct Acl {
  ssize_t size = 0;  // 0: none
  char bytes[acl_room];
};

struct KeptAttributes {
  struct stat st {};
  Acl acl;
};

// Reads them from the old file's descriptor: 0, or the errno. A filesystem without ACLs has none.
int readKeptAttributes(int fd, KeptAttributes& old);

// Gives them to the new file fd, made open to its owner only, widening nothing before its group
// and ACL are the old file's: owner, group, ACL, then the bits. watch, when given, sees the file
// after each. 0, or the errno with the step that failed in failed.
int keepAttributes(int fd, const KeptAttributes& old, void (*watch)(int fd), TargetStep& failed);
