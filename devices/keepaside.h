#pragma once

#include <filesystem>
#include <initializer_list>
#include <string_view>

namespace brellion {

// Moves the file to "<name>.<why>-YYYYMMDD-HHMMSS" (local time), or to that with "-2", "-3"... when
// the name is taken, never replacing another file; returns the new name. Each companion, a file
// named by the file's name and a suffix such as "-wal", goes along to the new name and the same
// suffix when it is there. Raises the I/O error of a move that fails.
std::filesystem::path KeepAside(const std::filesystem::path& path, std::string_view why,
                                std::initializer_list<std::string_view> companions = {});

}  // namespace brellion
