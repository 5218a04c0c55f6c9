#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace brellion {

// The broker and the topics' prefix, from mqtt://host[:port][/prefix] or mqtts://...
struct TMQTTTarget {
    std::string Host;
    int Port = 1883;
    std::string Prefix = "brellion";
    bool TLS = false;

    bool operator==(const TMQTTTarget&) const = default;
};

struct TMQTTCredentials {
    std::string User;
    std::string Password;
};

// Raises THistoryError (invalid argument) with the reason for a URL that names no broker.
TMQTTTarget ParseMQTTURL(std::string_view url);

// Reads "user:password" on one line, or the user and the password on two. The file must be the
// owner's alone (mode 0600 or stricter), else it raises without reading it; the error never holds
// the password.
TMQTTCredentials ReadMQTTCredentials(const std::filesystem::path& file);

}  // namespace brellion
