#pragma once

#include <filesystem>
#include <string_view>

namespace brellion {

// Raises THistoryError when the file, which holds secrets, may be read or written by others than its
// owner (it must be mode 0600 or stricter), or cannot be looked at; what names it in the message
// ("MQTT credentials" for "The MQTT credentials file ...").
void CheckPrivateFile(const std::filesystem::path& file, std::string_view what);

}  // namespace brellion
