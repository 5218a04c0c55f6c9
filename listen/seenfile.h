#pragma once

#include <string_view>

namespace brellion::listen {

inline constexpr const char* SeenFileName = "ArpSeen.txt";

// Replaces the file of that name in the working folder with the bytes through a fresh temporary file
// beside it, renamed over it; no link is followed. 0 when done, else the errno of the failing call,
// and the file as it was.
int ReplaceSeenFile(std::string_view bytes, const char* name = SeenFileName);

}  // namespace brellion::listen
