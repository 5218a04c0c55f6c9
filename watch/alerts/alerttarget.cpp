#include "alerttarget.h"

#include <array>
#include <charconv>
#include <sstream>

#include "authority.h"
#include "historyerror.h"
#include "privatefile.h"

namespace brellion {

namespace {

struct TScheme {
    std::string_view Name;
    EAlertService Service;
    bool TLS;
    int Port;
};

// Services of one fixed address take their place from ?server= and have no port of their own.
constexpr std::array Schemes{
    TScheme{"ntfy", EAlertService::Ntfy, false, 80},      TScheme{"ntfys", EAlertService::Ntfy, true, 443},
    TScheme{"gotify", EAlertService::Gotify, false, 80},  TScheme{"gotifys", EAlertService::Gotify, true, 443},
    TScheme{"mailto", EAlertService::Mail, false, 25},    TScheme{"mailtos", EAlertService::Mail, true, 465},
    TScheme{"tgram", EAlertService::Telegram, true, 0},   TScheme{"matrix", EAlertService::Matrix, false, 80},
    TScheme{"matrixs", EAlertService::Matrix, true, 443}, TScheme{"discord", EAlertService::Discord, true, 0},
    TScheme{"slack", EAlertService::Slack, true, 0},      TScheme{"json", EAlertService::Json, false, 80},
    TScheme{"jsons", EAlertService::Json, true, 443},     TScheme{"form", EAlertService::Form, false, 80},
    TScheme{"forms", EAlertService::Form, true, 443},
};

bool FixedAddress(EAlertService service)
{
    return service == EAlertService::Telegram || service == EAlertService::Discord || service == EAlertService::Slack;
}

[[noreturn]] void Refuse(std::string_view url, const std::string& why)
{
    throw THistoryError(std::make_error_code(std::errc::invalid_argument),
                        "The alert address " + std::string(url) + " " + why);
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string Decoded(std::string_view url, std::string_view text)
{
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        const int high = i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
        const int low = high >= 0 ? HexDigit(text[i + 2]) : -1;
        if (low < 0)
            Refuse(url, "has a '%' that is not followed by two hexadecimal digits");
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return decoded;
}

std::vector<std::string> Split(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    while (!text.empty()) {
        const std::size_t at = text.find(separator);
        if (at != 0)
            parts.emplace_back(text.substr(0, at));
        text.remove_prefix(at == std::string_view::npos ? text.size() : at + 1);
    }
    return parts;
}

void TakeAuthority(std::string_view url, std::string_view authority, TAlertTarget& target)
{
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view user = authority.substr(0, at);
        if (user.find(':') != std::string_view::npos)
            Refuse(url, "holds a password; passwords belong in the credentials file");
        target.User = Decoded(url, user);
        authority.remove_prefix(at + 1);
    }
    std::string problem;
    const std::optional<TAuthority> split = SplitAuthority(authority, problem);
    if (!split)
        Refuse(url, problem);
    target.Host = split->Host;
    target.Port = split->Port.value_or(target.Port);
}

void TakeQuery(std::string_view url, std::string_view query, TAlertTarget& target)
{
    for (const std::string& pair : Split(query, '&')) {
        const std::size_t equals = pair.find('=');
        const std::string name = pair.substr(0, equals);
        const std::string value = equals == std::string::npos ? std::string() : Decoded(url, pair.substr(equals + 1));
        if (target.Service == EAlertService::Mail && name == "to") {
            for (std::string& to : Split(value, ','))
                target.To.push_back(std::move(to));
        } else if (target.Service == EAlertService::Mail && name == "from") {
            target.From = value;
        } else if (FixedAddress(target.Service) && name == "server") {
            if (!value.starts_with("https://") && !value.starts_with("http://"))
                Refuse(url, "has a server that is not http:// or https://");
            target.Server = value;
            while (target.Server.ends_with('/'))
                target.Server.pop_back();
        } else {
            Refuse(url, "has the unknown parameter " + name);
        }
    }
}

}  // namespace

TAlertTarget ParseAlertURL(std::string_view url)
{
    const std::size_t colon = url.find("://");
    const TScheme* scheme = nullptr;
    for (const TScheme& each : Schemes)
        if (colon != std::string_view::npos && url.substr(0, colon) == each.Name)
            scheme = &each;
    if (scheme == nullptr)
        Refuse(url,
               "does not begin with ntfy://, ntfys://, gotify://, gotifys://, mailto://, mailtos://, tgram://, "
               "matrix://, matrixs://, discord://, slack://, json://, jsons://, form:// or forms://");
    TAlertTarget target;
    target.Service = scheme->Service;
    target.TLS = scheme->TLS;
    target.Port = scheme->Port;
    std::string_view rest = url.substr(colon + 3);
    const std::size_t question = rest.find('?');
    if (question != std::string_view::npos) {
        TakeQuery(url, rest.substr(question + 1), target);
        rest = rest.substr(0, question);
    }
    while (rest.ends_with('/'))
        rest.remove_suffix(1);
    if (FixedAddress(target.Service)) {
        // The whole is the chat or the webhook: tgram://chat, discord://id, slack://T/B.
        target.Path = Decoded(url, rest);
        if (target.Path.empty())
            Refuse(url, target.Service == EAlertService::Telegram ? "names no chat" : "names no webhook");
        return target;
    }
    const std::size_t slash = rest.find('/');
    TakeAuthority(url, rest.substr(0, slash), target);
    if (slash != std::string_view::npos)
        target.Path = Decoded(url, rest.substr(slash + 1));
    switch (target.Service) {
    case EAlertService::Ntfy:
        if (target.Path.empty() || target.Path.find('/') != std::string::npos)
            Refuse(url, "names no topic");
        break;
    case EAlertService::Matrix:
        if (!target.Path.starts_with('!'))
            Refuse(url, "names no room id (!room:server)");
        break;
    case EAlertService::Mail:
        if (target.To.empty())
            Refuse(url, "names no recipient (?to=someone@example.org)");
        if (target.From.empty())
            target.From = target.User.find('@') != std::string::npos ? target.User : "brellion@" + target.Host;
        break;
    default:
        break;
    }
    return target;
}

std::string NeededSecret(const TAlertTarget& target)
{
    switch (target.Service) {
    case EAlertService::Gotify:
    case EAlertService::Telegram:
    case EAlertService::Matrix:
    case EAlertService::Discord:
    case EAlertService::Slack:
        return "token";
    case EAlertService::Ntfy:
    case EAlertService::Mail:
    case EAlertService::Json:
    case EAlertService::Form:
        return target.User.empty() ? std::string() : "password";
    }
    return {};
}

std::map<int, TAlertSecrets> ReadAlertCredentials(const std::filesystem::path& file)
{
    std::istringstream in(ReadPrivateFile(file, "alerts' credentials"));
    std::map<int, TAlertSecrets> secrets;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line.empty() || line.starts_with('#'))
            continue;
        const std::size_t dot = line.find('.');
        const std::size_t equals = line.find('=');
        int channel = 0;
        const auto [end, error] = std::from_chars(line.data(), line.data() + std::min(dot, line.size()), channel);
        const std::string name =
            dot < equals && equals != std::string::npos ? line.substr(dot + 1, equals - dot - 1) : std::string();
        if (error != std::errc() || end != line.data() + dot || channel < 1 || (name != "token" && name != "password"))
            throw THistoryError(std::make_error_code(std::errc::invalid_argument),
                                "The alerts' credentials file " + file.string() + " has at line " +
                                    std::to_string(number) + " no N.token= or N.password=");
        (name == "token" ? secrets[channel].Token : secrets[channel].Password) = line.substr(equals + 1);
    }
    return secrets;
}

std::string PercentEncoded(std::string_view text)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += c;
        } else {
            encoded += '%';
            encoded += Hex[byte >> 4];
            encoded += Hex[byte & 15];
        }
    }
    return encoded;
}

}  // namespace brellion
