#include "historyerror.h"

#include <cerrno>

namespace brellion {

std::string IOErrorText(int code)
{
    switch (code) {
    case IOCode::FileNotFound: return "File not found";
    case IOCode::InvalidFilename: return "Invalid filename";
    case IOCode::TooManyOpenFiles: return "Too many open files";
    case IOCode::AccessDenied: return "File access denied";
    case IOCode::ReadBeyondEnd: return "Read beyond end of file";
    case IOCode::DiskFull: return "Disk full";
    case IOCode::InvalidNumericInput: return "Invalid numeric input";
    default: return "I/O error " + std::to_string(code);
    }
}

THistoryError IOError(int code)
{
    return {code, IOErrorText(code)};
}

THistoryError IOErrorFromErrno(int error)
{
    switch (error) {
    case ENOENT: return IOError(IOCode::FileNotFound);
    case ENAMETOOLONG: return IOError(IOCode::InvalidFilename);
    case EMFILE:
    case ENFILE: return IOError(IOCode::TooManyOpenFiles);
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return IOError(IOCode::AccessDenied);
    case ENOSPC:
    case EDQUOT: return IOError(IOCode::DiskFull);
    // errno numbers overlap the codes above, so an unmapped one must not be looked up there
    default: return {error, "I/O error " + std::to_string(error)};
    }
}

}  // namespace brellion
