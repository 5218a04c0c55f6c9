/*
 * Gives the program's I/O codes a place in the standard error_code system and builds the
 * exceptions that carry them. A failed system call's errno is mapped to one of these codes where
 * possible, and the file's path can be added to the text afterwards.
 */
#include "historyerror.h"

#include <cerrno>

namespace brellion {
namespace {

class TIOCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "brellion.io"; }
    std::string message(int code) const override { return IOErrorText(static_cast<IOCode>(code)); }
};

}  // namespace

const std::error_category& IOCategory()
{
    // Error codes compare categories by address, so there must be just this one object.
    static const TIOCategory category;
    return category;
}

// Found by the standard library when an IOCode converts to std::error_code, which IOError relies
// on.
std::error_code make_error_code(IOCode code)
{
    return {static_cast<int>(code), IOCategory()};
}

std::string IOErrorText(IOCode code)
{
    switch (code) {
    case IOCode::FileNotFound:
        return "File not found";
    case IOCode::InvalidFilename:
        return "Invalid filename";
    case IOCode::TooManyOpenFiles:
        return "Too many open files";
    case IOCode::AccessDenied:
        return "File access denied";
    case IOCode::ReadBeyondEnd:
        return "Read beyond end of file";
    case IOCode::DiskFull:
        return "Disk full";
    case IOCode::InvalidNumericInput:
        return "Invalid numeric input";
    }
    // Reached for numbers outside the enumeration, which message() can pass in: 7 gives "I/O error
    // 7".
    return "I/O error " + std::to_string(static_cast<int>(code));
}

THistoryError IOError(IOCode code)
{
    return {code, IOErrorText(code)};
}

THistoryError NamingTheFile(const THistoryError& error, const std::filesystem::path& path)
{
    // With this argument absolute() reports failure instead of throwing; the path is then shown as
    // given.
    std::error_code unknown;
    const auto absolute = std::filesystem::absolute(path, unknown);
    return {error.Code(), std::string(error.what()) + "\n" + (unknown ? path : absolute).string()};
}

THistoryError IOErrorFromErrno(int error)
{
    switch (error) {
    case ENOENT:
        return IOError(IOCode::FileNotFound);
    case ENAMETOOLONG:
        return IOError(IOCode::InvalidFilename);
    case EMFILE:
    case ENFILE:
        return IOError(IOCode::TooManyOpenFiles);
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return IOError(IOCode::AccessDenied);
    case ENOSPC:
    case EDQUOT:
        return IOError(IOCode::DiskFull);
    default:
        // The generic category keeps an errno of 5 apart from AccessDenied, which is also 5.
        return {std::error_code(error, std::generic_category()), "I/O error " + std::to_string(error)};
    }
}

}  // namespace brellion
