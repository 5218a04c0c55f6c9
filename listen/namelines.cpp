#include "namelines.h"

namespace brellion::listen {

std::string NameLine(const TSelfName& name)
{
    return WriteLine(TNameLine{name.MAC, name.Source, name.Name});
}

std::string TNameLines::Take(const TSelfName& name, TClock::time_point now)
{
    if (name.Name.empty())
        return {};
    const TKey key{name.MAC, name.Source};
    if (const auto found = names_.find(key); found != names_.end()) {
        TState& state = found->second;
        state.LastHeard = now;
        if (state.Name == name.Name) {
            state.Waiting.clear();
            if (now - state.LastTold <= seenInterval_)
                return {};
        } else if (now - state.LastTold < ChangeInterval) {
            // A device that renames itself in a flood costs one line an interval, not one a frame.
            state.Waiting = name.Name;
            if (!std::exchange(state.Queued, true))
                waiting_.emplace(state.LastTold + ChangeInterval, key);
            return {};
        }
        state.Name = name.Name;
        state.Waiting.clear();
        state.LastTold = now;
        return NameLine(name);
    }
    // A device already held takes no new admission for another source, but room all the same.
    const bool held = held_.contains(name.MAC);
    if (held ? names_.size() >= gate_->Figures().MaxPairs : !gate_->Admit(name.MAC, names_.size(), now))
        return {};
    ++held_[name.MAC];
    names_.emplace(key, TState{name.Name, now, now});
    return NameLine(name);
}

std::optional<TClock::time_point> TNameLines::Due() const
{
    if (waiting_.empty())
        return std::nullopt;
    return waiting_.top().first;
}

std::string TNameLines::TakeDue(TClock::time_point now)
{
    std::string lines;
    while (!waiting_.empty() && waiting_.top().first <= now) {
        const TKey key = waiting_.top().second;
        waiting_.pop();
        const auto found = names_.find(key);
        if (found == names_.end())
            continue;
        TState& state = found->second;
        state.Queued = false;
        if (state.Waiting.empty())
            continue;
        state.Name = std::exchange(state.Waiting, {});
        state.LastTold = now;
        lines += WriteLine(TNameLine{key.MAC, key.Source, state.Name});
    }
    return lines;
}

void TNameLines::Expire(TClock::time_point now)
{
    std::erase_if(names_, [this, now](const auto& entry) {
        if (now - entry.second.LastHeard < Lifetime)
            return false;
        // The lookup relies on Take having counted this entry. An address with names from two
        // sources needs admission again only once both are gone.
        if (const auto held = held_.find(entry.first.MAC); --held->second == 0)
            held_.erase(held);
        return true;
    });
}

}  // namespace brellion::listen
