#pragma once

#include <string>
#include <string_view>

namespace brellion {

// Text as the listing and the CSV export write it, which may land on a terminal: each hidden
// character of the outside-text rule (controls, escapes, bidi and zero-width characters, line
// separators) and each byte of a broken UTF-8 sequence becomes '?'.
void AppendTerminalSafe(std::string& out, std::string_view text);
std::string TerminalSafe(std::string_view text);

}  // namespace brellion
