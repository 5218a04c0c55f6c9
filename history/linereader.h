#pragma once

#include <string_view>
#include <vector>

#include "posixfile.h"

namespace brellion {

// Reads a file's lines of any length. A line ends at a line feed, with or without a carriage
// return before it; a last line without one counts too.
class TLineReader final {
public:
    explicit TLineReader(TPosixFile& file) : file_(file) {}

    // The next line, valid until the next call; false at the end of the file.
    bool Next(std::string_view& line);

private:
    TPosixFile& file_;
    std::vector<char> buffer_ = std::vector<char>(64 * 1024);
    std::size_t begin_ = 0;    // start of the unread text
    std::size_t scanned_ = 0;  // unread text before this holds no line feed
    std::size_t end_ = 0;
    bool atEnd_ = false;
};

}  // namespace brellion
