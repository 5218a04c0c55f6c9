#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "historyerror.h"

namespace brellion {

// Reads comma-separated records (RFC 4180): quoted fields may hold commas, line breaks and doubled
// quotes; records end in CRLF or LF, the last one may end without. A UTF-8 byte order mark at the
// start is passed over. A malformed record is still read as far as it goes, the way lenient readers
// take it (a stray quote is kept as a character, an unterminated quote runs to the end of the text),
// so that callers that must refuse it can, and those that need not can take its fields.
class TCSVReader final {
public:
    enum class Result { Record, Malformed, End };

    explicit TCSVReader(std::string_view text);

    // The next record's fields, reusing the strings of the vector.
    Result Next(std::vector<std::string>& fields);

    // The line, counted from 1, on which the last record began.
    std::size_t Line() const { return recordLine_; }
    // Why the last record was malformed, and on which line that showed.
    const std::string& Problem() const { return problem_; }
    std::size_t ProblemLine() const { return problemLine_; }

private:
    void Malformed(std::size_t line, std::string_view problem);

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
    std::size_t recordLine_ = 0;
    std::string problem_;
    std::size_t problemLine_ = 0;
};

// The error raised for text that is not in the form it must have.
THistoryError FormatError(const std::string& text);

// "line N: problem"
std::string LineProblem(std::size_t line, std::string_view problem);

// Appends a field, in quotes only when it holds a comma, a quote or a line break.
void AppendCSVField(std::string& out, std::string_view field);

// Appends the fields parted by commas and a CRLF.
void AppendCSVRecord(std::string& out, std::initializer_list<std::string_view> fields);

}  // namespace brellion
