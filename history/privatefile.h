#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace brellion {

// Raises THistoryError when the file, which holds secrets, may be read or written by others than its
// owner (it must be mode 0600 or stricter), or cannot be looked at; what names it in the message
// ("MQTT credentials" for "The MQTT credentials file ...").
void CheckPrivateFile(const std::filesystem::path& file, std::string_view what);

// The whole of such a file, checked first as CheckPrivateFile does and not read when others may;
// a file that cannot be read raises the I/O error naming it.
std::string ReadPrivateFile(const std::filesystem::path& file, std::string_view what);

}  // namespace brellion
