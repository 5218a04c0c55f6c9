#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brellion {

inline constexpr int DefaultWebPort = 8180;

// Where the server listens: an IPv4 or IPv6 address and a port.
struct TWebListen {
    std::string Host = "127.0.0.1";
    int Port = DefaultWebPort;
    bool IPv6 = false;

    bool operator==(const TWebListen&) const = default;
};

// "true" or "on" for 127.0.0.1:8180; "HOST", "HOST:PORT", "[V6]:PORT" or "V6"; none with the
// problem for anything else.
std::optional<TWebListen> ParseWebListen(std::string_view text, std::string& problem);
// 127.0.0.0/8 or ::1: only this machine reaches it.
bool IsLoopback(const TWebListen& listen);

}  // namespace brellion
