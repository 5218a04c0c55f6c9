#include "weblogins.h"

#include "webusers.h"

namespace brellion {
namespace {

constexpr std::size_t SessionBytes = 32;
constexpr std::size_t PruneAbove = 10000;

}  // namespace

std::pair<std::string, TWebLogins::TSession> TWebLogins::Open(const std::string& user, std::int64_t now)
{
    std::string cookie = RandomWebText(SessionBytes);
    TSession session{user, RandomWebText(SessionBytes), now + lifetime_};
    const std::lock_guard lock(mutex_);
    Prune(now);
    sessions_[cookie] = session;
    return {std::move(cookie), std::move(session)};
}

std::optional<TWebLogins::TSession> TWebLogins::Find(const std::string& cookie, std::int64_t now)
{
    const std::lock_guard lock(mutex_);
    const auto found = sessions_.find(cookie);
    if (found == sessions_.end())
        return std::nullopt;
    if (found->second.Expires <= now) {
        sessions_.erase(found);
        return std::nullopt;
    }
    return found->second;
}

void TWebLogins::Close(const std::string& cookie)
{
    const std::lock_guard lock(mutex_);
    sessions_.erase(cookie);
}

std::int64_t TWebLogins::Wait(const std::string& address, std::int64_t now)
{
    const std::lock_guard lock(mutex_);
    const auto found = attemptsByAddress_.find(address);
    if (found == attemptsByAddress_.end() || found->second.Failures < attempts_)
        return 0;
    const std::int64_t left = found->second.Since + window_ - now;
    if (left <= 0) {
        attemptsByAddress_.erase(found);
        return 0;
    }
    return left;
}

void TWebLogins::Failed(const std::string& address, std::int64_t now)
{
    const std::lock_guard lock(mutex_);
    Prune(now);
    TAttempts& attempts = attemptsByAddress_[address];
    if (attempts.Failures == 0 || attempts.Since + window_ <= now)
        attempts = {0, now};
    ++attempts.Failures;
}

void TWebLogins::Succeeded(const std::string& address)
{
    const std::lock_guard lock(mutex_);
    attemptsByAddress_.erase(address);
}

void TWebLogins::Prune(std::int64_t now)
{
    if (sessions_.size() > PruneAbove)
        std::erase_if(sessions_, [now](const auto& session) { return session.second.Expires <= now; });
    if (attemptsByAddress_.size() > PruneAbove)
        std::erase_if(attemptsByAddress_, [&](const auto& attempts) { return attempts.second.Since + window_ <= now; });
}

}  // namespace brellion
