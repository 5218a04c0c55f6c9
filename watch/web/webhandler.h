#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "weblogins.h"
#include "webrequest.h"
#include "websnapshot.h"
#include "webusers.h"

namespace brellion {

// What a PATCH of a device asks to change; what it leaves out stays.
struct TWebEdit {
    std::uint64_t MAC = 0;
    std::optional<std::string> Name;
    std::optional<std::string> Note;
    std::optional<bool> Known;
    // Set to none for the default away time.
    std::optional<std::optional<int>> AwayMinutes;
    std::optional<bool> TellPresence;

    bool operator==(const TWebEdit&) const = default;
};

// A file of the page, served as it is.
struct TWebFile {
    std::string Type;
    std::string Body;
};

struct TWebHandlerOptions {
    std::filesystem::path UsersFile;
    // The device store, read through read-only connections.
    std::filesystem::path StoreFile;
    bool OpenMetrics = false;
    bool TLS = false;
    std::int64_t SessionSeconds = 12 * 3600;
    // Failed logins an address may make in LoginWindow seconds.
    int LoginAttempts = 5;
    std::int64_t LoginWindow = 60;
    // The page's files by their path ("/" for the page itself).
    std::map<std::string, TWebFile> Files;
    std::function<TWebSnapshotPtr()> Snapshot;
    // Applies the edit on the watch's thread: empty when it was saved, else why not.
    std::function<std::string(const TWebEdit&)> Edit;
    // The central store's sites, and a site's devices read from it; none without a central store.
    std::function<std::vector<std::string>()> Sites;
    std::function<std::vector<TDeviceListingRow>(const std::string& site, const TWebSnapshot& snapshot)> SiteDevices;
    std::function<std::int64_t()> Clock;
    // Told what keeps the users file from letting anyone in, each time that changes; empty once it reads.
    std::function<void(const std::string&)> Told;
};

// Answers the server's requests: the page, the API and the metrics, behind the login. Called on the
// server's threads at once; it reads the watch's state only through the snapshot it is handed.
class TWebHandler final {
public:
    explicit TWebHandler(TWebHandlerOptions options);

    TWebResponse Answer(const TWebRequest& request);

private:
    struct TCaller {
        std::string User;
        // Logged in by cookie: a state-changing request must carry the session's CSRF token.
        std::optional<std::string> CSRF;
    };
    std::optional<TCaller> Caller(const TWebRequest& request, std::int64_t now);
    bool TokenMatches(const std::string& token);
    std::vector<TWebUser> Users();
    TWebResponse Route(const TWebRequest& request);
    TWebResponse Login(const TWebRequest& request, std::int64_t now);
    TWebResponse Logout(const TWebRequest& request);
    TWebResponse Session(const TCaller& caller) const;
    TWebResponse Page(const TWebRequest& request) const;
    TWebResponse Devices(const TWebRequest& request) const;
    TWebResponse Device(const TWebRequest& request, std::uint64_t mac) const;
    TWebResponse Patch(const TWebRequest& request, std::uint64_t mac);
    TWebResponse Events(const TWebRequest& request) const;
    TWebResponse SitesList() const;
    std::string SessionCookie(const std::string& value, std::int64_t age) const;

    TWebHandlerOptions options_;
    TWebLogins logins_;
    std::mutex usersMutex_;
    std::vector<TWebUser> users_;
    // The file's inode, change time and size when it was last read.
    std::array<std::int64_t, 4> usersStamp_{};
    bool usersRead_ = false;
    std::string usersProblem_;
};

// The language the browser asks for of those the page speaks: "de" or "en".
std::string PageLanguage(const std::string& acceptLanguage);

// Errors as JSON with their status and message.
TWebResponse WebError(int status, const std::string& message);

}  // namespace brellion
