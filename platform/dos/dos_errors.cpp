// dos_errors.cpp - errno onto DOS extended error numbers, and the extended
// error of the last failed call.
//
// This is the one place where errno values become DOS numbers. Device and
// medium errors come out as the critical-error guard gives them (19 to 39),
// with no prompt. Class, action and locus follow the DOS tables: every failed
// call records all four; a call that succeeds leaves them as they are.
#include <cerrno>

#include "platform/dos/dos_internal.h"

namespace dos::internal {

namespace {

// DOS error classes, suggested actions and loci.
enum : uint8_t {
  kClassOutOfResource = 1,
  kClassTemporary = 2,
  kClassAuthorization = 3,
  kClassInternal = 4,
  kClassHardware = 5,
  kClassSystem = 6,
  kClassApplication = 7,
  kClassNotFound = 8,
  kClassBadFormat = 9,
  kClassLocked = 10,
  kClassMedia = 11,
  kClassAlreadyExists = 12,
  kClassUnknown = 13,
};
enum : uint8_t {
  kActionRetry = 1,
  kActionDelayRetry = 2,
  kActionReenter = 3,
  kActionAbort = 4,
  kActionAbortNow = 5,
  kActionIgnore = 6,
  kActionUserRetry = 7,
};
enum : uint8_t {
  kLocusUnknown = 1,
  kLocusBlockDevice = 2,
  kLocusNetwork = 3,
  kLocusSerial = 4,
  kLocusMemory = 5,
};

struct Classification {
  uint8_t error_class;
  uint8_t action;
  uint8_t locus;
};

Classification Classify(Status code) {
  switch (code) {
    case 1:  // invalid function
      return {kClassApplication, kActionAbort, kLocusUnknown};
    case 2:   // file not found
    case 3:   // path not found
    case 15:  // invalid drive
    case 18:  // no more files
      return {kClassNotFound, kActionReenter, kLocusBlockDevice};
    case 4:  // too many open files
      return {kClassOutOfResource, kActionAbort, kLocusUnknown};
    case 5:  // access denied
      return {kClassAuthorization, kActionReenter, kLocusBlockDevice};
    case 6:   // invalid handle
    case 12:  // invalid access
      return {kClassApplication, kActionAbort, kLocusUnknown};
    case 8:  // insufficient memory
      return {kClassOutOfResource, kActionAbort, kLocusMemory};
    case 9:  // invalid memory block
      return {kClassApplication, kActionAbort, kLocusMemory};
    case 17:  // not the same device
      return {kClassUnknown, kActionReenter, kLocusBlockDevice};
    case 19:  // write-protected disk
    case 34:  // invalid disk change
      return {kClassMedia, kActionUserRetry, kLocusBlockDevice};
    case 21:  // drive not ready
      return {kClassTemporary, kActionUserRetry, kLocusBlockDevice};
    case 20:  // unknown unit
    case 22:  // unknown command
    case 24:  // bad request length
      return {kClassInternal, kActionAbortNow, kLocusBlockDevice};
    case 23:  // data error
    case 26:  // unknown medium
    case 27:  // sector not found
      return {kClassMedia, kActionAbort, kLocusBlockDevice};
    case 25:  // seek error
    case 29:  // write fault
    case 30:  // read fault
      return {kClassHardware, kActionRetry, kLocusBlockDevice};
    case 31:  // general failure
      return {kClassUnknown, kActionAbort, kLocusBlockDevice};
    case 32:  // sharing violation
    case 33:  // lock violation
      return {kClassLocked, kActionDelayRetry, kLocusBlockDevice};
    case 36:  // sharing buffer overflow
      return {kClassOutOfResource, kActionAbort, kLocusBlockDevice};
    case 39:  // insufficient disk space
      return {kClassOutOfResource, kActionAbort, kLocusBlockDevice};
    case 80:  // file exists
      return {kClassAlreadyExists, kActionReenter, kLocusBlockDevice};
    default:
      return {kClassUnknown, kActionAbort, kLocusUnknown};
  }
}

// ENOENT: a missing directory on the way is "path not found".
Status MissingName(Action action, const char* name) {
  if (name == nullptr) return 2;
  char system[kPathCapacity];
  if (!SystemName(name, system)) return 3;
  if (!ParentExists(system)) return 3;
  // mkdir and create fail with ENOENT only for a missing directory.
  return action == Action::kMakeDir || action == Action::kCreate ? 3 : 2;
}

}  // namespace

Status DosErrorOf(int err, Action action, const char* name) {
  switch (err) {
    case ENOENT:
      return MissingName(action, name);
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case ENOTEMPTY:
    case EBUSY:
      return 5;
    case EEXIST:
      // DOS refuses to make a directory or rename onto an existing name with
      // "access denied"; only the create-new service says "file exists".
      return action == Action::kCreate ? 80 : 5;
    case EBADF:
      return 6;
    case ENOMEM:
      return 8;
    case EINVAL:
    case EOPNOTSUPP:  // what the file system does not do: no such function
      return 1;
    case EXDEV:
      return 17;
    case EROFS:
      return 19;
    case ENOMEDIUM:
    case ENXIO:
    case ENODEV:
      return 21;
    case EIO:
      if (action == Action::kWrite) return 29;
      if (action == Action::kRead) return 30;
      return 31;
    case EAGAIN:
      return action == Action::kLock ? 33 : 31;
    case ENOLCK:
      return 36;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return 39;
    default:
      return 31;
  }
}

Status Fail(Status code) {
  const Classification c = Classify(code);
  Layer().last_error = ExtendedError{code, c.error_class, c.action, c.locus};
  return code;
}

Status FailErrno(int err, Action action, const char* name) {
  return Fail(DosErrorOf(err, action, name));
}

}  // namespace dos::internal

namespace dos {

ExtendedError LastError() { return internal::Layer().last_error; }

}  // namespace dos
