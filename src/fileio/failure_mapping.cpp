/*
 * Switches without state turn a path problem, a command start or an errno into a failure code,
 * each with a fallback, so that every input yields one.
 */
#include "fileio/failure_mapping.h"

#include <cerrno>

namespace ravlo::fileio {

FailureCode FailureForPath(PathProblem problem) {
  switch (problem) {
    case PathProblem::BadName:
      return FailureCode::BadFileName;
    case PathProblem::OtherDrive:
      return FailureCode::DeviceUnavailable;
    case PathProblem::PathNotFound:
      return FailureCode::PathNotFound;
    // None shares this way out, so passing it still gives failure 53.
    case PathProblem::FileNotFound:
    case PathProblem::None:
      break;
  }
  return FailureCode::FileNotFound;
}

FailureCode FailureForStart(CommandStart start) {
  return start == CommandStart::NoMemory ? FailureCode::OutOfMemory
                                         : FailureCode::IllegalFunctionCall;
}

FailureCode FailureForErrno(int error) {
  switch (error) {
    case ENOENT:
      return FailureCode::FileNotFound;
    case ENOTDIR:
      return FailureCode::PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EAGAIN:
      return FailureCode::PermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return FailureCode::DiskFull;
    case EMFILE:
    case ENFILE:
      return FailureCode::TooManyFiles;
    case ENOMEM:
      return FailureCode::OutOfMemory;
    // Whatever is not listed, EIO for example, becomes failure 75.
    default:
      return FailureCode::PathFileAccessError;
  }
}

FailureCode FailureForOpen(int error, bool inExistingDirectory) {
  // ENOENT alone needs the caller's flag: open reports it for a missing file and a missing
  // directory alike. ENOTDIR already gives 76 through FailureForErrno.
  if (error == ENOENT) {
    return inExistingDirectory ? FailureCode::FileNotFound : FailureCode::PathNotFound;
  }
  return FailureForErrno(error);
}

}  // namespace ravlo::fileio
