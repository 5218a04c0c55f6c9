#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace brellion {

// The I/O error codes the user has always seen; the texts are in IOErrorText.
enum class IOCode {
    FileNotFound = 2,
    InvalidFilename = 3,
    TooManyOpenFiles = 4,
    AccessDenied = 5,
    ReadBeyondEnd = 100,
    DiskFull = 101,
    InvalidNumericInput = 106,
};

const std::error_category& IOCategory();
std::error_code make_error_code(IOCode code);

}  // namespace brellion

template <>
struct std::is_error_code_enum<brellion::IOCode> : std::true_type {
};

namespace brellion {

// The one error the history raises: a code and the text shown to the user. The code is one of
// the I/O codes above, or an errno value in the generic category.
class THistoryError final : public std::runtime_error {
public:
    THistoryError(std::error_code code, const std::string& text) : std::runtime_error(text), code_(code) {}

    std::error_code Code() const { return code_; }

private:
    std::error_code code_;
};

std::string IOErrorText(IOCode code);

THistoryError IOError(IOCode code);

// The same error with the file it is about, by its full path, on a second line.
THistoryError NamingTheFile(const THistoryError& error, const std::filesystem::path& path);

// The I/O error for a failed system call's errno: one of the codes above where one fits, else
// the errno itself as "I/O error N".
THistoryError IOErrorFromErrno(int error);

}  // namespace brellion
