#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace brellion {

// The logged-in browsers and the failed attempts by address, shared by the server's threads; each
// call holds the lock only for its own look-up.
class TWebLogins final {
public:
    struct TSession {
        std::string User;
        std::string CSRF;
        std::int64_t Expires = 0;
    };

    TWebLogins(std::int64_t lifetime, int attempts, std::int64_t window)
        : lifetime_(lifetime),
          attempts_(attempts),
          window_(window)
    {
    }

    // A new session for the user: its cookie value and its CSRF token.
    std::pair<std::string, TSession> Open(const std::string& user, std::int64_t now);
    // The session of the cookie while it has not expired.
    std::optional<TSession> Find(const std::string& cookie, std::int64_t now);
    void Close(const std::string& cookie);

    // Seconds until the address may try again; 0 when it may now.
    std::int64_t Wait(const std::string& address, std::int64_t now);
    void Failed(const std::string& address, std::int64_t now);
    void Succeeded(const std::string& address);

    std::int64_t Lifetime() const { return lifetime_; }

private:
    struct TAttempts {
        int Failures = 0;
        std::int64_t Since = 0;
    };
    // Forgets what has expired once there is much of it, so neither map grows without bound.
    void Prune(std::int64_t now);

    const std::int64_t lifetime_;
    const int attempts_;
    const std::int64_t window_;
    std::mutex mutex_;
    std::map<std::string, TSession> sessions_;
    std::map<std::string, TAttempts> attemptsByAddress_;
};

}  // namespace brellion
