/*
 * Reads CSV text record by record and writes fields back in the same form. Next moves pos_ through
 * the text, filling the caller's strings, while line_ counts line breaks for the messages, those
 * inside quotes included. The reader only views the text, which must outlive it.
 */
#include "csv.h"

#include <cerrno>
#include <cstring>

namespace brellion {
namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

bool EndsUnquoted(char c)
{
    return c == ',' || c == '\n' || c == '\r' || c == '"';
}

}  // namespace

TCSVReader::TCSVReader(std::string_view text) : text_(text)
{
    if (text_.starts_with(ByteOrderMark))
        pos_ = ByteOrderMark.size();
}

void TCSVReader::Malformed(std::size_t line, std::string_view problem)
{
    // The first problem of a record wins, since later ones often follow from it; Next clears it
    // before each record.
    if (!problem_.empty())
        return;
    problem_ = problem;
    problemLine_ = line;
}

TCSVReader::Result TCSVReader::Next(std::vector<std::string>& fields)
{
    problem_.clear();
    if (pos_ >= text_.size()) {
        fields.clear();
        return Result::End;
    }
    recordLine_ = line_;
    const char* const text = text_.data();
    const std::size_t size = text_.size();
    // Counts the fields filled so far; strings left over from a longer record are cut off only
    // when this one ends, so their buffers get reused.
    std::size_t used = 0;
    for (;;) {
        if (used == fields.size())
            fields.emplace_back();
        std::string& field = fields[used++];
        field.clear();
        const bool quoted = pos_ < size && text[pos_] == '"';
        if (quoted) {
            // line_ moves on over breaks inside the quotes, so a missing closing quote is reported
            // on the line where the field opened.
            const std::size_t fieldLine = line_;
            ++pos_;
            for (;;) {
                const auto* quote = static_cast<const char*>(std::memchr(text + pos_, '"', size - pos_));
                const std::size_t end = quote != nullptr ? static_cast<std::size_t>(quote - text) : size;
                for (std::size_t i = pos_; i < end; ++i)
                    line_ += text[i] == '\n';
                field.append(text + pos_, end - pos_);
                if (quote == nullptr) {
                    pos_ = size;
                    Malformed(fieldLine, "a quoted field has no closing quote");
                    break;
                }
                pos_ = end + 1;
                // A quote right after a quote stands for one quote character and the field goes
                // on: "a""b" in quotes reads as a"b. Anything else means the field was closed.
                if (pos_ >= size || text[pos_] != '"')
                    break;
                field += '"';
                ++pos_;
            }
        }
        // The unquoted field, or what follows a closing quote, up to the field's end.
        bool another = false;
        for (;;) {
            const std::size_t start = pos_;
            while (pos_ < size && !EndsUnquoted(text[pos_]))
                ++pos_;
            if (quoted && pos_ > start)
                Malformed(line_, "characters follow a closing quote");
            field.append(text + start, pos_ - start);
            if (pos_ >= size)
                break;
            const char c = text[pos_];
            if (c == ',') {
                ++pos_;
                another = true;
                break;
            }
            // A carriage return ends the record only before a line feed or as the text's last
            // character; CRLF is stepped over as two characters but counts as one line.
            if (c == '\n' || (c == '\r' && (pos_ + 1 == size || text[pos_ + 1] == '\n'))) {
                pos_ += c == '\r' && pos_ + 1 < size ? 2 : 1;
                ++line_;
                fields.resize(used);
                return problem_.empty() ? Result::Record : Result::Malformed;
            }
            // A lone carriage return is text; a quote here is out of place, but kept as lenient readers do.
            if (quoted)
                Malformed(line_, "characters follow a closing quote");
            else if (c == '"')
                Malformed(line_, "a quote inside a field that does not start with one");
            field += c;
            ++pos_;
        }
        // Only the end of the text gets here without another field. After a final comma another is
        // set, so "a," yields "a" and an empty field.
        if (!another) {
            fields.resize(used);
            return problem_.empty() ? Result::Record : Result::Malformed;
        }
    }
}

THistoryError FormatError(const std::string& text)
{
    return {std::make_error_code(std::errc::invalid_argument), text};
}

std::string LineProblem(std::size_t line, std::string_view problem)
{
    return "line " + std::to_string(line) + ": " + std::string(problem);
}

void AppendCSVField(std::string& out, std::string_view field)
{
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.append(field);
        return;
    }
    out += '"';
    for (std::size_t pos = 0;;) {
        const std::size_t quote = field.find('"', pos);
        if (quote == std::string_view::npos) {
            out.append(field.substr(pos));
            break;
        }
        // Copies up to and including the quote, then adds a second one: a"b goes out as "a""b",
        // which Next reads back as a"b.
        out.append(field.substr(pos, quote + 1 - pos));
        out += '"';
        pos = quote + 1;
    }
    out += '"';
}

void AppendCSVRecord(std::string& out, std::initializer_list<std::string_view> fields)
{
    bool first = true;
    for (const std::string_view field : fields) {
        if (!first)
            out += ',';
        first = false;
        AppendCSVField(out, field);
    }
    out += "\r\n";
}

}  // namespace brellion
