#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace brellion {

// The whole of a file that holds secrets. The file must be the owner's alone (mode 0600 or stricter),
// else it raises THistoryError (invalid argument) without reading it, naming it as what, e.g. "The
// MQTT credentials file"; a file that cannot be read raises the I/O error naming it.
std::string ReadPrivateFile(const std::filesystem::path& file, std::string_view what);

}  // namespace brellion
