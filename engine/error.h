#pragma once
// The program's named errors and the small result type every fallible call returns.
#include <cstdint>
#include <type_traits>
#include <utility>

enum class Error : uint8_t {
  OutOfMemory,
  Overflow,
  InvalidCharacter,
  NotDir,
  BrokenPipe,
  SystemResources,
  PngEncodeFailed,
  InvalidPngData,
  TermiosFailed,
  IoctlFailed,
  PollFailed,
  ReadFailed,
  AccessDenied,
  FileNotFound,
  NoSpaceLeft,
  ReadOnlyFileSystem,
  PathAlreadyExists,
  NameTooLong,
  IsDir,
  SymLinkLoop,
  InputOutput,
  Unexpected,
  NotImplemented,
  // Another run holds what this one needs (the export folder's lock).
  FileBusy,
  // The live player already said the terminal is too small: exit status 1, no "error: " line.
  TerminalTooSmall,
};

// The error's name as the start code prints it ("error: OutOfMemory").
const char* errorName(Error e);

// Maps an errno value from a failed system call to the closest named error.
Error errorFromErrno(int err);

// Either a value or an Error. Result<void> carries only the error.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)), ok_(true) {}
  Result(Error e) : error_(e), ok_(false) {}
  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  Error error() const { return error_; }
  T& value() { return value_; }
  const T& value() const { return value_; }
  T& operator*() { return value_; }
  T* operator->() { return &value_; }

 private:
  T value_{};
  Error error_{};
  bool ok_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() : ok_(true) {}
  Result(Error e) : error_(e), ok_(false) {}
  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  Error error() const { return error_; }

 private:
  Error error_{};
  bool ok_;
};

using Status = Result<void>;
