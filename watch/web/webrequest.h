#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace brellion {

// A request as the server library took it apart: header names in lower case, query and cookie values
// decoded.
struct TWebRequest {
    std::string Method;
    std::string Path;
    std::map<std::string, std::string> Query;
    std::map<std::string, std::string> Headers;
    std::map<std::string, std::string> Cookies;
    std::string Body;
    // The peer's address, without its port.
    std::string Peer;

    std::string Header(const std::string& name) const
    {
        const auto found = Headers.find(name);
        return found == Headers.end() ? std::string() : found->second;
    }
};

struct TWebResponse {
    int Status = 200;
    std::string Type = "application/json";
    std::string Body;
    std::vector<std::pair<std::string, std::string>> Headers;

    bool operator==(const TWebResponse&) const = default;
};

}  // namespace brellion
