#include "engine/error.h"

#include <cerrno>

const char* errorName(Error e) {
  switch (e) {
    case Error::OutOfMemory: return "OutOfMemory";
    case Error::Overflow: return "Overflow";
    case Error::InvalidCharacter: return "InvalidCharacter";
    case Error::NotDir: return "NotDir";
    case Error::BrokenPipe: return "BrokenPipe";
    case Error::SystemResources: return "SystemResources";
    case Error::PngEncodeFailed: return "PngEncodeFailed";
    case Error::InvalidPngData: return "InvalidPngData";
    case Error::TermiosFailed: return "TermiosFailed";
    case Error::IoctlFailed: return "IoctlFailed";
    case Error::PollFailed: return "PollFailed";
    case Error::ReadFailed: return "ReadFailed";
    case Error::AccessDenied: return "AccessDenied";
    case Error::FileNotFound: return "FileNotFound";
    case Error::NoSpaceLeft: return "NoSpaceLeft";
    case Error::ReadOnlyFileSystem: return "ReadOnlyFileSystem";
    case Error::PathAlreadyExists: return "PathAlreadyExists";
    case Error::NameTooLong: return "NameTooLong";
    case Error::IsDir: return "IsDir";
    case Error::SymLinkLoop: return "SymLinkLoop";
    case Error::InputOutput: return "InputOutput";
    case Error::Unexpected: return "Unexpected";
    case Error::NotImplemented: return "NotImplemented";
    case Error::FileBusy: return "FileBusy";
    case Error::TerminalTooSmall: return "TerminalTooSmall";
  }
  return "Unexpected";
}

Error errorFromErrno(int err) {
  switch (err) {
    case ENOMEM: return Error::OutOfMemory;
    case ENOTDIR: return Error::NotDir;
    case EPIPE: return Error::BrokenPipe;
    case EAGAIN: return Error::SystemResources;
    case EACCES:
    case EPERM: return Error::AccessDenied;
    case ENOENT: return Error::FileNotFound;
    case ENOSPC:
    case EDQUOT: return Error::NoSpaceLeft;
    case EROFS: return Error::ReadOnlyFileSystem;
    case EEXIST: return Error::PathAlreadyExists;
    case ENAMETOOLONG: return Error::NameTooLong;
    case EISDIR: return Error::IsDir;
    case ELOOP: return Error::SymLinkLoop;
    case EIO: return Error::InputOutput;
    default: return Error::Unexpected;
  }
}
