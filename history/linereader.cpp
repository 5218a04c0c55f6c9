#include "linereader.h"

#include <cstring>

namespace brellion {

bool TLineReader::NextRefilling(std::string_view& line)
{
    for (;;) {
        const char* start = buffer_.data() + begin_;
        if (const auto* feed =
                static_cast<const char*>(std::memchr(buffer_.data() + scanned_, '\n', end_ - scanned_))) {
            if (skipping_) {
                skipping_ = false;
                begin_ = scanned_ = static_cast<std::size_t>(feed - buffer_.data()) + 1;
                continue;
            }
            line = {start, static_cast<std::size_t>(feed - start)};
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            begin_ = scanned_ = static_cast<std::size_t>(feed - buffer_.data()) + 1;
            if (line.size() <= MaxLineLength)
                return true;
            continue;
        }
        if (atEnd_) {
            if (begin_ == end_ || skipping_)
                return false;
            line = {start, end_ - begin_};
            begin_ = scanned_ = end_;
            return line.size() <= MaxLineLength;
        }
        // Keep the unfinished line at the front and fill up behind it; a line too long for the
        // buffer is dropped up to its line feed.
        if (begin_ == 0 && end_ == buffer_.size()) {
            skipping_ = true;
            begin_ = end_;
        }
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        scanned_ = end_;
        begin_ = 0;
        const std::size_t read = file_.Read({buffer_.data() + end_, buffer_.size() - end_});
        atEnd_ = read == 0;
        end_ += read;
    }
}

}  // namespace brellion
