#pragma once

#include <cstring>
#include <string_view>
#include <vector>

#include "posixfile.h"

namespace brellion {

// Reads a file's lines in a buffer of fixed size. A line ends at a line feed, with or without a
// carriage return before it; a last line without one counts too. A line longer than MaxLineLength
// is skipped whole.
class TLineReader final {
public:
    static constexpr std::size_t MaxLineLength = 64 * 1024;

    explicit TLineReader(TPosixFile& file) : file_(file) {}

    // The next line, valid until the next call; false at the end of the file.
    bool Next(std::string_view& line)
    {
        // The usual line, whole in the buffer already, is taken in place: a listing is mostly such lines.
        if (!skipping_) {
            if (const auto* feed =
                    static_cast<const char*>(std::memchr(buffer_.data() + scanned_, '\n', end_ - scanned_))) {
                line = {buffer_.data() + begin_, static_cast<std::size_t>(feed - buffer_.data()) - begin_};
                if (!line.empty() && line.back() == '\r')
                    line.remove_suffix(1);
                begin_ = scanned_ = static_cast<std::size_t>(feed - buffer_.data()) + 1;
                if (line.size() <= MaxLineLength)
                    return true;
            }
        }
        return NextRefilling(line);
    }

private:
    // Any line: refills the buffer, skips lines too long to keep.
    bool NextRefilling(std::string_view& line);

    TPosixFile& file_;
    // Room for the longest line with its carriage return and line feed.
    std::vector<char> buffer_ = std::vector<char>(MaxLineLength + 2);
    std::size_t begin_ = 0;    // start of the unread text
    std::size_t scanned_ = 0;  // unread text before this holds no line feed
    std::size_t end_ = 0;
    bool atEnd_ = false;
    bool skipping_ = false;  // inside a line too long to keep
};

}  // namespace brellion
