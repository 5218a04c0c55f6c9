#pragma once

#include <functional>
#include <string_view>

namespace brellion::listen {

inline constexpr const char* SeenFileName = "ArpSeen.txt";

// Replaces the file of that name in the working folder with the bytes through a fresh temporary file
// beside it, renamed over it; no link is followed. 0 when done, else the errno of the failing call,
// and the file as it was.
int ReplaceSeenFile(std::string_view bytes, const char* name = SeenFileName);
// The same with the bytes that fill writes to the file it is given: 0, or the errno it failed with.
int ReplaceSeenFile(const std::function<int(int fd)>& fill, const char* name = SeenFileName);
// Writes all the bytes to the file: 0, or the errno of the failing write.
int WriteAll(int fd, std::string_view bytes);

}  // namespace brellion::listen
