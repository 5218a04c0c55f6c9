#include "kernelgate.h"

namespace brellion {
namespace {

// A flood cannot grow the waiting rows past this: those not confirmed for a while go first, then all.
constexpr std::size_t MostWaiting = 65536;
constexpr TUnixTime StaleSeconds = 600;
constexpr std::int64_t ConfirmJitterSeconds = 1;

}  // namespace

bool TKernelGate::Admit(std::uint64_t mac, std::int64_t confirmedAt, TUnixTime now)
{
    if (waiting_.size() >= MostWaiting)
        std::erase_if(waiting_, [now](const auto& row) { return row.second < now - StaleSeconds; });
    if (waiting_.size() >= MostWaiting)
        waiting_.clear();
    const auto [noted, added] = waiting_.try_emplace(mac, confirmedAt);
    // The kernel's times are read in whole seconds off two clocks, so one row can move a second.
    if (!added && confirmedAt <= noted->second + ConfirmJitterSeconds)
        return false;
    StartHour(now);
    const bool heardAgain = !added;
    if ((listening_ && !heardAgain) || !gate_.Decide(heardAgain, admitted_, At(now))) {
        noted->second = confirmedAt;
        return false;
    }
    waiting_.erase(noted);
    ++admitted_;
    return true;
}

void TKernelGate::Spend(TUnixTime now)
{
    StartHour(now);
    ++admitted_;
    gate_.Spend(At(now));
}

void TKernelGate::StartHour(TUnixTime now)
{
    if (now - countedSince_ < 3600)
        return;
    admitted_ = 0;
    countedSince_ = now;
}

}  // namespace brellion
