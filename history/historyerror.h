#pragma once

#include <stdexcept>
#include <string>

namespace brellion {

// The one error the history raises: a code and the text shown to the user.
class THistoryError final : public std::runtime_error {
public:
    THistoryError(int code, const std::string& text) : std::runtime_error(text), code_(code) {}

    int Code() const { return code_; }

private:
    int code_;
};

// Codes of the I/O errors, as the user has always seen them.
namespace IOCode {
inline constexpr int FileNotFound = 2;
inline constexpr int InvalidFilename = 3;
inline constexpr int TooManyOpenFiles = 4;
inline constexpr int AccessDenied = 5;
inline constexpr int ReadBeyondEnd = 100;
inline constexpr int DiskFull = 101;
inline constexpr int InvalidNumericInput = 106;
}  // namespace IOCode

std::string IOErrorText(int code);

// The I/O error for a code of the list above, or for any other number.
THistoryError IOError(int code);

// The I/O error for a failed system call's errno.
THistoryError IOErrorFromErrno(int error);

}  // namespace brellion
