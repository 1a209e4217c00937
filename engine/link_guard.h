#pragma once
// Where a path leads once the symbolic links at its end are followed by hand. A save follows them
// itself (to replace the file a link names, not the link), so the kernel's rule for links planted
// in shared folders never gets to look at them; this keeps that rule: a link that sits in a
// sticky, world-writable folder is followed only when it belongs to this user or to the folder's
// owner. Links in the folders on the way are the kernel's to follow, under its own rule.
#include <climits>

struct LinkEnd {
  int dir_fd = -1;               // owned (O_PATH): the folder the path ends in; -1 for a descriptor
  char name[NAME_MAX + 1] = {};  // the last name in dir_fd: not a link, or nothing yet
  // When the path names one of this process's own descriptors (/dev/stdout, /dev/fd/N,
  // /proc/self/fd/N): its number, and dir_fd stays -1. Else -1.
  int descriptor = -1;
  // The path or a link on the way ended in a slash: the end names a folder, or nothing yet.
  bool folder = false;
  LinkEnd() = default;
  LinkEnd(const LinkEnd&) = delete;
  LinkEnd& operator=(const LinkEnd&) = delete;
  ~LinkEnd();
};

// 0, or the errno that stops it: EACCES for a link the rule does not follow, ELOOP past 40 links,
// ENAMETOOLONG, ENOTDIR for a name with a slash after it that is no folder, EISDIR for the root
// folder, or what opening a folder on the way gave.
int followLastLinks(const char* path, LinkEnd& end);
