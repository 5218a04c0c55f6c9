#include "signallines.h"

#include <numeric>

namespace brellion::listen {
namespace {

static_assert(static_cast<std::size_t>(ESignal::LldpCapabilities) < std::tuple_size_v<std::array<std::uint8_t, 16>>,
              "a count for every kind");

std::string SignalLine(const THardwareAddress& mac, ESignal kind, const std::string& value)
{
    return WriteLine(TSignalLine{mac, {kind, value}});
}

}  // namespace

std::string TSignalLines::Take(const THardwareAddress& mac, const TSignal& signal, TClock::time_point now)
{
    if (signal.Value.empty() || signal.Value.size() > MaxSignalSize)
        return {};
    const bool multi = MultiValued(signal.Kind);
    TKey key{mac, signal.Kind, multi ? signal.Value : std::string()};
    if (const auto found = signals_.find(key); found != signals_.end()) {
        TState& state = found->second;
        state.LastHeard = now;
        if (state.Value == signal.Value) {
            state.Waiting.clear();
            if (now - state.LastTold <= seenInterval_)
                return {};
        } else if (now - state.LastTold < ChangeInterval) {
            // A device that changes its story in a flood costs one line an interval, not one a frame.
            state.Waiting = signal.Value;
            if (!std::exchange(state.Queued, true))
                waiting_.emplace(state.LastTold + ChangeInterval, std::move(key));
            return {};
        }
        state.Value = signal.Value;
        state.Waiting.clear();
        state.LastTold = now;
        return SignalLine(mac, signal.Kind, signal.Value);
    }
    const auto held = held_.find(mac);
    const auto kind = static_cast<std::size_t>(signal.Kind);
    if (held != held_.end()) {
        // A device already held takes no new admission, but room all the same.
        if (held->second[kind] >= MaxSignalValues || signals_.size() >= gate_.Figures().MaxPairs * EntriesPerDevice)
            return {};
    } else if (!gate_.Admit(mac, held_.size(), now)) {
        return {};
    }
    ++held_[mac][kind];
    signals_.emplace(std::move(key), TState{signal.Value, now, now});
    return SignalLine(mac, signal.Kind, signal.Value);
}

std::optional<TClock::time_point> TSignalLines::Due() const
{
    if (waiting_.empty())
        return std::nullopt;
    return waiting_.top().first;
}

std::string TSignalLines::TakeDue(TClock::time_point now)
{
    std::string lines;
    while (!waiting_.empty() && waiting_.top().first <= now) {
        const TKey key = waiting_.top().second;
        waiting_.pop();
        const auto found = signals_.find(key);
        if (found == signals_.end())
            continue;
        TState& state = found->second;
        state.Queued = false;
        if (state.Waiting.empty())
            continue;
        state.Value = std::exchange(state.Waiting, {});
        state.LastTold = now;
        lines += SignalLine(key.MAC, key.Kind, state.Value);
    }
    return lines;
}

void TSignalLines::Expire(TClock::time_point now)
{
    std::erase_if(signals_, [this, now](const auto& entry) {
        if (now - entry.second.LastHeard < Lifetime)
            return false;
        const auto held = held_.find(entry.first.MAC);
        --held->second[static_cast<std::size_t>(entry.first.Kind)];
        if (std::accumulate(held->second.begin(), held->second.end(), 0) == 0)
            held_.erase(held);
        return true;
    });
}

}  // namespace brellion::listen
