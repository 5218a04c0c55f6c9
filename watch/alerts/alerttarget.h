#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace brellion {

enum class EAlertService : std::uint8_t { Ntfy, Gotify, Mail, Telegram, Matrix, Discord, Slack, Json, Form };

// Where one alert channel sends, from its URL: ntfy://[user@]host[:port]/topic, gotify://host/path,
// mailto://[user@]host[:port]?to=a@b,c@d, tgram://chat, matrix://host/room, discord://id,
// slack://T/B, json://host/path, form://host/path; an "s" after the scheme's name for TLS where
// the service also runs without it. Secrets never stand in it.
struct TAlertTarget {
    EAlertService Service = EAlertService::Ntfy;
    bool TLS = false;
    std::string Host;
    int Port = 0;
    std::string User;
    // The topic, path, room, chat or webhook, decoded; for paths without the leading '/'.
    std::string Path;
    std::vector<std::string> To;
    std::string From;
    // Where a service of a fixed address is reached instead, as "https://host[:port]" (?server=).
    std::string Server;

    bool operator==(const TAlertTarget&) const = default;
};

// What the credentials file holds for one channel.
struct TAlertSecrets {
    std::string Token;
    std::string Password;

    bool operator==(const TAlertSecrets&) const = default;
};

// Raises THistoryError (invalid argument) with the reason for a URL that names no channel.
TAlertTarget ParseAlertURL(std::string_view url);

// The secret the channel cannot go without, as the credentials file names it ("token",
// "password"); empty when it needs none.
std::string NeededSecret(const TAlertTarget& target);

// Reads "N.token=..." and "N.password=..." lines, blank lines and lines starting with '#' aside;
// the file must be the owner's alone, as the MQTT credentials file. Raises THistoryError naming the
// file and the line for any other line; its text never holds a secret.
std::map<int, TAlertSecrets> ReadAlertCredentials(const std::filesystem::path& file);

// The text with every byte but unreserved ones as %XX, for a part of a URL or a form.
std::string PercentEncoded(std::string_view text);

}  // namespace brellion
