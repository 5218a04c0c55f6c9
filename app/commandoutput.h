#pragma once

#include <QString>
#include <exception>
#include <string_view>

namespace brellion {

// The command line's one way to tell: "brellion: text" on standard error.
void PrintError(const QString& text);
// An error's text as a terminal may safely show it, line by line: it may hold a file's name or a
// store's row.
void PrintError(const std::exception& error);
// Flushes standard output; 0, or 1 with the failure told.
int FlushOutput();
// Writes the whole text to standard output; 0, or 1 with the failure told.
int PrintOutput(std::string_view text);

}  // namespace brellion
