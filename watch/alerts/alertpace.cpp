#include "alertpace.h"

#include <algorithm>
#include <charconv>

namespace brellion {

namespace {

constexpr std::chrono::minutes RateWindow{1};

std::optional<int> Minute(std::string_view text)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > 2 || text.size() != colon + 3)
        return std::nullopt;
    int hours = 0;
    int minutes = 0;
    const auto hour = std::from_chars(text.data(), text.data() + colon, hours);
    const auto minute = std::from_chars(text.data() + colon + 1, text.data() + text.size(), minutes);
    if (hour.ec != std::errc() || hour.ptr != text.data() + colon || minute.ec != std::errc() ||
        minute.ptr != text.data() + text.size() || hours > 23 || minutes > 59 || hours < 0 || minutes < 0)
        return std::nullopt;
    return hours * 60 + minutes;
}

}  // namespace

std::optional<TAlertPace::TClock::duration> TAlertPace::Wait(TClock::time_point now) const
{
    std::optional<TClock::duration> wait;
    const auto longer = [&](TClock::duration d) { wait = std::max(wait.value_or(TClock::duration::zero()), d); };
    const auto recent = std::ranges::count_if(sent_, [&](TClock::time_point t) { return now - t < AlertBurstWindow; });
    if (static_cast<std::size_t>(recent) >= AlertBurst)
        longer(sent_[sent_.size() - AlertBurst] + AlertBurstWindow - now);
    const auto minute = std::ranges::count_if(sent_, [&](TClock::time_point t) { return now - t < RateWindow; });
    if (static_cast<std::size_t>(minute) >= perMinute_)
        longer(sent_[sent_.size() - perMinute_] + RateWindow - now);
    return wait;
}

bool TAlertPace::OneByOne(std::size_t pending, TClock::time_point now) const
{
    const auto recent = std::ranges::count_if(sent_, [&](TClock::time_point t) { return now - t < AlertBurstWindow; });
    return pending + static_cast<std::size_t>(recent) <= AlertBurst;
}

void TAlertPace::Sent(TClock::time_point now)
{
    sent_.push_back(now);
    while (!sent_.empty() && now - sent_.front() >= RateWindow)
        sent_.pop_front();
}

std::optional<TQuietHours> ParseQuietHours(std::string_view text)
{
    const std::size_t dash = text.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    const auto from = Minute(text.substr(0, dash));
    const auto to = Minute(text.substr(dash + 1));
    if (!from || !to || *from == *to)
        return std::nullopt;
    return TQuietHours{*from, *to};
}

}  // namespace brellion
