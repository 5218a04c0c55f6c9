#include "mqtttarget.h"

#include <sstream>

#include "authority.h"
#include "historyerror.h"
#include "privatefile.h"

namespace brellion {

namespace {

[[noreturn]] void Refuse(const std::string& text)
{
    throw THistoryError(std::make_error_code(std::errc::invalid_argument), text);
}

std::string Trimmed(std::string text)
{
    while (!text.empty() && text.back() == '\r')
        text.pop_back();
    return text;
}

}  // namespace

TMQTTTarget ParseMQTTURL(std::string_view url)
{
    TMQTTTarget target;
    const std::string whole(url);
    if (url.starts_with("mqtts://")) {
        target.TLS = true;
        target.Port = 8883;
        url.remove_prefix(8);
    } else if (url.starts_with("mqtt://")) {
        url.remove_prefix(7);
    } else {
        Refuse("The MQTT address " + whole + " does not begin with mqtt:// or mqtts://");
    }
    const std::size_t slash = url.find('/');
    std::string_view authority = url.substr(0, slash);
    if (slash != std::string_view::npos) {
        std::string_view prefix = url.substr(slash + 1);
        while (prefix.ends_with('/'))
            prefix.remove_suffix(1);
        if (prefix.find_first_of("+#") != std::string_view::npos || prefix.find('\0') != std::string_view::npos)
            Refuse("The MQTT prefix in " + whole + " holds a wildcard");
        if (!prefix.empty())
            target.Prefix = prefix;
    }
    std::string problem;
    const std::optional<TAuthority> split = SplitAuthority(authority, problem);
    if (!split)
        Refuse("The MQTT address " + whole + " " + problem);
    target.Host = split->Host;
    target.Port = split->Port.value_or(target.Port);
    return target;
}

TMQTTCredentials ReadMQTTCredentials(const std::filesystem::path& file)
{
    std::istringstream in(ReadPrivateFile(file, "MQTT credentials"));
    std::string first;
    std::string second;
    std::getline(in, first);
    std::getline(in, second);
    first = Trimmed(first);
    second = Trimmed(second);
    TMQTTCredentials credentials;
    if (const std::size_t colon = first.find(':'); second.empty() && colon != std::string::npos) {
        credentials.User = first.substr(0, colon);
        credentials.Password = first.substr(colon + 1);
    } else {
        credentials.User = first;
        credentials.Password = second;
    }
    if (credentials.User.empty())
        Refuse("The MQTT credentials file " + file.string() + " names no user");
    return credentials;
}

}  // namespace brellion
