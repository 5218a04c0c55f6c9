#include "webhandler.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "devicestore.h"
#include "export.h"
#include "macaddress.h"
#include "protocol.h"
#include "webapi.h"
#include "webmetrics.h"

namespace brellion {
namespace {

constexpr std::string_view SessionCookieName = "brellion_session";
constexpr std::string_view ApiPrefix = "/api/v1/";
constexpr std::string_view DevicesPrefix = "/api/v1/devices/";

// No inline script or style, no framing, nothing from elsewhere.
constexpr const char* ContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
    "base-uri 'none'; form-action 'self'; frame-ancestors 'none'";

void SecurityHeaders(TWebResponse& response)
{
    response.Headers.emplace_back("Content-Security-Policy", ContentSecurityPolicy);
    response.Headers.emplace_back("X-Content-Type-Options", "nosniff");
    response.Headers.emplace_back("Referrer-Policy", "no-referrer");
    response.Headers.emplace_back("X-Frame-Options", "DENY");
    response.Headers.emplace_back("Cache-Control", "no-store");
}

bool StateChanging(const std::string& method)
{
    return method != "GET" && method != "HEAD";
}

bool IsJSON(const TWebRequest& request)
{
    const std::string type = request.Header("content-type");
    return type == "application/json" || type.starts_with("application/json;");
}

TWebResponse JSON(std::string body, int status = 200)
{
    TWebResponse response;
    response.Status = status;
    response.Body = std::move(body);
    return response;
}

}  // namespace

TWebResponse WebError(int status, const std::string& message)
{
    std::string body = "{\"status\": " + std::to_string(status) + ", \"message\": ";
    AppendJSONUTF8(body, message);
    body += "}\n";
    return JSON(std::move(body), status);
}

std::string PageLanguage(const std::string& acceptLanguage)
{
    // The first of the languages with the highest weight that the page speaks.
    std::string best = "en";
    double bestWeight = -1;
    std::size_t start = 0;
    while (start <= acceptLanguage.size()) {
        const std::size_t end = std::min(acceptLanguage.find(',', start), acceptLanguage.size());
        std::string item = acceptLanguage.substr(start, end - start);
        start = end + 1;
        std::erase(item, ' ');
        double weight = 1;
        if (const std::size_t q = item.find(";q="); q != std::string::npos) {
            const char* first = item.data() + q + 3;
            std::from_chars(first, item.data() + item.size(), weight);
            item.resize(q);
        }
        std::ranges::transform(item, item.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
        const std::string language = item.substr(0, item.find('-'));
        if ((language == "de" || language == "en") && weight > bestWeight) {
            best = language;
            bestWeight = weight;
        }
    }
    return best;
}

TWebHandler::TWebHandler(TWebHandlerOptions options)
    : options_(std::move(options)),
      logins_(options_.SessionSeconds, options_.LoginAttempts, options_.LoginWindow)
{
}

TWebResponse TWebHandler::Answer(const TWebRequest& request)
{
    TWebResponse response;
    try {
        response = Route(request);
    } catch (const std::exception& error) {
        response = WebError(500, error.what());
    }
    SecurityHeaders(response);
    return response;
}

std::vector<TWebUser> TWebHandler::Users()
{
    const std::lock_guard lock(usersMutex_);
    struct stat status {};
    const bool there = ::stat(options_.UsersFile.c_str(), &status) == 0;
    // Read again when `brellion --web-user` or chmod changed it: its change time moves with either.
    const std::array<std::int64_t, 4> stamp{
        there ? static_cast<std::int64_t>(status.st_ino) : -1, static_cast<std::int64_t>(status.st_ctim.tv_sec),
        static_cast<std::int64_t>(status.st_ctim.tv_nsec), static_cast<std::int64_t>(status.st_size)};
    if (stamp == usersStamp_ && usersRead_)
        return users_;
    usersStamp_ = stamp;
    usersRead_ = true;
    users_.clear();
    std::string problem;
    try {
        if (there)
            users_ = ReadWebUsers(options_.UsersFile);
        else
            problem = "The web users file " + options_.UsersFile.string() +
                      " is missing; add a user with brellion --web-user NAME";
    } catch (const std::exception& error) {
        // A file others may read, or one that does not read, lets nobody in.
        problem = error.what();
    }
    if (problem != usersProblem_ && options_.Told)
        options_.Told(problem);
    usersProblem_ = problem;
    return users_;
}

bool TWebHandler::TokenMatches(const std::string& token)
{
    const std::string hash = HashWebToken(token);
    bool found = false;
    for (const TWebUser& user : Users())
        found |= user.IsToken() && SameSecret(user.Hash, hash);
    return found;
}

std::optional<TWebHandler::TCaller> TWebHandler::Caller(const TWebRequest& request, std::int64_t now)
{
    const std::string authorization = request.Header("authorization");
    if (!authorization.empty()) {
        if (authorization.starts_with("Bearer ") && TokenMatches(authorization.substr(7)))
            return TCaller{"token", std::nullopt};
        return std::nullopt;
    }
    const auto cookie = request.Cookies.find(std::string(SessionCookieName));
    if (cookie == request.Cookies.end())
        return std::nullopt;
    const auto session = logins_.Find(cookie->second, now);
    if (!session)
        return std::nullopt;
    return TCaller{session->User, session->CSRF};
}

std::string TWebHandler::SessionCookie(const std::string& value, std::int64_t age) const
{
    return std::string(SessionCookieName) + "=" + value + "; Path=/; Max-Age=" + std::to_string(age) +
           "; HttpOnly; SameSite=Strict" + (options_.TLS ? "; Secure" : "");
}

TWebResponse TWebHandler::Route(const TWebRequest& request)
{
    const std::int64_t now = options_.Clock();
    const std::string& path = request.Path;
    if (!path.starts_with(ApiPrefix) && path != "/metrics") {
        if (request.Method != "GET" && request.Method != "HEAD")
            return WebError(405, "only GET here");
        return Page(request);
    }
    if (path == "/api/v1/login") {
        if (request.Method != "POST")
            return WebError(405, "log in with POST");
        return Login(request, now);
    }
    const std::optional<TCaller> caller = Caller(request, now);
    if (path == "/metrics" && request.Method == "GET" && (caller || options_.OpenMetrics)) {
        TWebResponse response;
        response.Type = "text/plain; version=0.0.4; charset=utf-8";
        response.Body = WebMetrics(*options_.Snapshot(), ReadWebProcess());
        return response;
    }
    if (!caller) {
        TWebResponse response = WebError(401, "log in or send a token");
        response.Headers.emplace_back("WWW-Authenticate", "Bearer");
        return response;
    }
    if (StateChanging(request.Method) && caller->CSRF && !SameSecret(request.Header("x-csrf-token"), *caller->CSRF))
        return WebError(403, "the CSRF token is missing or wrong");
    if (path == "/metrics")
        return WebError(405, "only GET here");
    if (path == "/api/v1/logout" && request.Method == "POST")
        return Logout(request);
    if (path == "/api/v1/session" && request.Method == "GET")
        return Session(*caller);
    if (path == "/api/v1/devices" && request.Method == "GET")
        return Devices(request);
    if (path == "/api/v1/events" && request.Method == "GET")
        return Events(request);
    if (path == "/api/v1/sites" && request.Method == "GET")
        return SitesList();
    if (path.starts_with(DevicesPrefix)) {
        const std::optional<std::uint64_t> mac = ParseMAC(std::string_view(path).substr(DevicesPrefix.size()));
        if (!mac)
            return WebError(404, "no such device address");
        if (request.Method == "GET")
            return Device(request, *mac);
        if (request.Method == "PATCH")
            return Patch(request, *mac);
        return WebError(405, "a device takes GET or PATCH");
    }
    return WebError(404, "no such resource");
}

TWebResponse TWebHandler::Login(const TWebRequest& request, std::int64_t now)
{
    if (const std::int64_t wait = logins_.Wait(request.Peer, now); wait > 0) {
        TWebResponse response = WebError(429, "too many failed logins; try again later");
        response.Headers.emplace_back("Retry-After", std::to_string(wait));
        return response;
    }
    if (!IsJSON(request))
        return WebError(415, "a login is JSON");
    const nlohmann::json body = nlohmann::json::parse(request.Body, nullptr, false);
    if (!body.is_object() || !body.contains("name") || !body["name"].is_string() || !body.contains("password") ||
        !body["password"].is_string())
        return WebError(400, "a login is {\"name\": ..., \"password\": ...}");
    const std::string name = body["name"].get<std::string>();
    const std::string password = body["password"].get<std::string>();
    // A name nobody has costs a hash too, so that the time of the answer does not tell which names exist.
    static const std::string nobody = HashWebPassword(RandomWebText(16));
    const std::vector<TWebUser> users = Users();
    const auto user = std::ranges::find_if(users, [&](const TWebUser& u) { return !u.IsToken() && u.Name == name; });
    const bool matches = WebPasswordMatches(user != users.end() ? user->Hash : nobody, password) && user != users.end();
    if (!matches) {
        logins_.Failed(request.Peer, now);
        return WebError(401, "wrong name or password");
    }
    logins_.Succeeded(request.Peer);
    const auto [cookie, session] = logins_.Open(name, now);
    TWebResponse response = Session({session.User, session.CSRF});
    response.Headers.emplace_back("Set-Cookie", SessionCookie(cookie, logins_.Lifetime()));
    return response;
}

TWebResponse TWebHandler::Logout(const TWebRequest& request)
{
    if (const auto cookie = request.Cookies.find(std::string(SessionCookieName)); cookie != request.Cookies.end())
        logins_.Close(cookie->second);
    TWebResponse response = JSON("{}\n");
    response.Headers.emplace_back("Set-Cookie", SessionCookie("", 0));
    return response;
}

TWebResponse TWebHandler::Session(const TCaller& caller) const
{
    std::string body = "{\"user\": ";
    AppendJSONUTF8(body, caller.User);
    body += ", \"csrf\": ";
    AppendJSONUTF8(body, caller.CSRF.value_or(""));
    body += ", \"site\": ";
    AppendJSONUTF8(body, options_.Snapshot()->Site);
    body += ", \"central\": ";
    body += options_.Sites ? "true" : "false";
    body += ", \"last_event\": ";
    body += std::to_string(TDeviceStore(options_.StoreFile, TDeviceStore::EAccess::Read).LastEventId());
    body += "}\n";
    return JSON(std::move(body));
}

TWebResponse TWebHandler::Page(const TWebRequest& request) const
{
    const auto file = options_.Files.find(request.Path);
    if (file == options_.Files.end())
        return WebError(404, "no such file");
    TWebResponse response;
    response.Type = file->second.Type;
    response.Body = file->second.Body;
    if (request.Path == "/") {
        // The page speaks the browser's language from its first line on.
        const std::string language = PageLanguage(request.Header("accept-language"));
        const std::string mark = "lang=\"en\"";
        if (const std::size_t at = response.Body.find(mark); at != std::string::npos)
            response.Body.replace(at, mark.size(), "lang=\"" + language + "\"");
        response.Headers.emplace_back("Content-Language", language);
    }
    return response;
}

TWebResponse TWebHandler::Devices(const TWebRequest& request) const
{
    const TWebSnapshotPtr snapshot = options_.Snapshot();
    const auto query = DeviceQuery(request.Query);
    if (!query.Problem.empty())
        return WebError(400, query.Problem);
    if (!query.Site)
        return JSON(DevicesPage(*snapshot, query));
    if (!options_.SiteDevices)
        return WebError(404, "no central store is set");
    // The central store's rows, read for this request, listed as the collector's own are.
    TWebSnapshot site;
    site.Made = snapshot->Made;
    for (TDeviceListingRow& row : options_.SiteDevices(*query.Site, *snapshot)) {
        TWebDevice& device = site.Devices.emplace_back();
        device.Bits = ParseMAC(row.MAC).value_or(0);
        device.Row = std::move(row);
    }
    return JSON(DevicesPage(site, query));
}

TWebResponse TWebHandler::Device(const TWebRequest& request, std::uint64_t mac) const
{
    const TWebSnapshotPtr snapshot = options_.Snapshot();
    const TWebDevice* device = snapshot->Find(mac);
    if (device == nullptr)
        return WebError(404, "no such device");
    std::int64_t since = snapshot->Made - 7 * 24 * 3600;
    if (const auto given = request.Query.find("since"); given != request.Query.end()) {
        const auto [end, error] =
            std::from_chars(given->second.data(), given->second.data() + given->second.size(), since);
        if (error != std::errc() || end != given->second.data() + given->second.size())
            return WebError(400, "since is Unix seconds");
    }
    const TDeviceStore store(options_.StoreFile, TDeviceStore::EAccess::Read);
    std::vector<THeardName> heard = store.AutoNames();
    std::erase_if(heard, [mac](const THeardName& name) { return name.MAC != mac; });
    return JSON(DeviceDetail(*device, heard, store.Intervals(mac, since)));
}

TWebResponse TWebHandler::Patch(const TWebRequest& request, std::uint64_t mac)
{
    if (!IsJSON(request))
        return WebError(415, "a change is JSON");
    std::string problem;
    const std::optional<TWebEdit> edit = ParseEdit(mac, request.Body, problem);
    if (!edit)
        return WebError(400, problem);
    if (options_.Snapshot()->Find(mac) == nullptr)
        return WebError(404, "no such device");
    if (problem = options_.Edit(*edit); !problem.empty())
        return WebError(problem == WebBusy ? 503 : 422, problem);
    return JSON("{}\n");
}

TWebResponse TWebHandler::Events(const TWebRequest& request) const
{
    std::int64_t since = 0;
    std::int64_t limit = 1000;
    for (const auto& [key, target] : {std::pair{"since", &since}, std::pair{"limit", &limit}}) {
        const auto given = request.Query.find(key);
        if (given == request.Query.end())
            continue;
        const auto [end, error] =
            std::from_chars(given->second.data(), given->second.data() + given->second.size(), *target);
        if (error != std::errc() || end != given->second.data() + given->second.size() || *target < 0)
            return WebError(400, std::string(key) + " is a whole number");
    }
    limit = std::clamp<std::int64_t>(limit, 1, 1000);
    const TDeviceStore store(options_.StoreFile, TDeviceStore::EAccess::Read);
    return JSON(EventsPage(store.EventsAfter(since, static_cast<std::size_t>(limit)), since));
}

TWebResponse TWebHandler::SitesList() const
{
    if (!options_.Sites)
        return WebError(404, "no central store is set");
    std::string body = "{\"sites\": [";
    bool first = true;
    for (const std::string& site : options_.Sites()) {
        body += first ? "" : ", ";
        first = false;
        AppendJSONUTF8(body, site);
    }
    body += "]}\n";
    return JSON(std::move(body));
}

}  // namespace brellion
