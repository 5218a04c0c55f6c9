#include "weblisten.h"

#include <arpa/inet.h>
#include <charconv>
#include <netinet/in.h>

namespace brellion {

std::optional<TWebListen> ParseWebListen(std::string_view text, std::string& problem)
{
    TWebListen listen;
    if (text == "true" || text == "on" || text == "1")
        return listen;
    std::string_view host = text;
    std::string_view port;
    if (text.starts_with('[')) {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos || (close + 1 < text.size() && text[close + 1] != ':')) {
            problem = "an IPv6 address goes in brackets, as [::1]:8180";
            return std::nullopt;
        }
        host = text.substr(1, close - 1);
        port = close + 1 < text.size() ? text.substr(close + 2) : std::string_view();
    } else if (text.find(':') == text.rfind(':') && text.find(':') != std::string_view::npos) {
        host = text.substr(0, text.find(':'));
        port = text.substr(text.find(':') + 1);
    }
    listen.Host = std::string(host);
    in_addr v4{};
    in6_addr v6{};
    if (::inet_pton(AF_INET, listen.Host.c_str(), &v4) == 1) {
        listen.IPv6 = false;
    } else if (::inet_pton(AF_INET6, listen.Host.c_str(), &v6) == 1) {
        listen.IPv6 = true;
    } else {
        problem = "\"" + listen.Host + "\" is not an IP address of this machine";
        return std::nullopt;
    }
    if (text.starts_with('[') && port.empty() && text.back() != ']') {
        problem = "no port after the colon";
        return std::nullopt;
    }
    if (!port.empty()) {
        int number = 0;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
        if (error != std::errc() || end != port.data() + port.size() || number < 1 || number > 65535) {
            problem = "the port is 1 to 65535";
            return std::nullopt;
        }
        listen.Port = number;
    }
    return listen;
}

bool IsLoopback(const TWebListen& listen)
{
    if (listen.IPv6) {
        in6_addr v6{};
        return ::inet_pton(AF_INET6, listen.Host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
    }
    return listen.Host.starts_with("127.");
}

}  // namespace brellion
