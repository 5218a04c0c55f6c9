#include "signalbook.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace brellion {
namespace {

// Calls take(kind, value, at, size) for each packed entry, at and size spanning it whole.
template <class TTake>
void ForEachEntry(std::string_view packed, TTake&& take)
{
    for (std::size_t at = 0; at < packed.size();) {
        const std::size_t end = packed.find('\0', at);
        const auto kind = static_cast<ESignal>(static_cast<unsigned char>(packed[at]) - 1);
        if (!take(kind, packed.substr(at + 1, end - at - 1), at, end + 1 - at))
            return;
        at = end + 1;
    }
}

}  // namespace

TSignalBook::EHeard TSignalBook::Hear(std::uint64_t mac, const TSignal& signal)
{
    const std::string_view value = signal.Value;
    if (value.empty() || value.size() > listen::MaxSignalSize || value.find('\0') != std::string_view::npos)
        return EHeard::Refused;
    std::string& packed = signals_[mac];
    const bool multi = listen::MultiValued(signal.Kind);
    std::size_t sameKind = 0;
    EHeard heard = EHeard::New;
    std::optional<std::pair<std::size_t, std::size_t>> replaced;
    ForEachEntry(packed, [&](ESignal kind, std::string_view known, std::size_t at, std::size_t size) {
        if (kind != signal.Kind)
            return true;
        ++sameKind;
        if (known == value) {
            heard = EHeard::Again;
            return false;
        }
        if (!multi)
            replaced = {at, size};
        return true;
    });
    if (heard == EHeard::Again)
        return heard;
    if (multi && sameKind >= listen::MaxSignalValues)
        return EHeard::Refused;
    std::string entry(1, static_cast<char>(static_cast<unsigned char>(signal.Kind) + 1));
    (entry += value) += '\0';
    if (replaced)
        packed.replace(replaced->first, replaced->second, entry);
    else
        packed += entry;
    // Grown once per new signal, so the spare room doubling leaves is given back.
    packed.shrink_to_fit();
    return EHeard::New;
}

bool TSignalBook::Holds(std::uint64_t mac, const TSignal& signal) const
{
    const auto found = signals_.find(mac);
    if (found == signals_.end())
        return false;
    bool held = false;
    ForEachEntry(found->second, [&](ESignal kind, std::string_view value, std::size_t, std::size_t) {
        held = kind == signal.Kind && value == signal.Value;
        return !held;
    });
    return held;
}

TDeviceSignals TSignalBook::Of(std::uint64_t mac) const
{
    TDeviceSignals signals;
    const auto found = signals_.find(mac);
    if (found == signals_.end())
        return signals;
    ForEachEntry(found->second, [&](ESignal kind, std::string_view value, std::size_t, std::size_t) {
        signals.push_back({kind, std::string(value)});
        return true;
    });
    std::ranges::stable_sort(signals, {}, &TSignal::Kind);
    return signals;
}

void TSignalBook::ForEach(const std::function<void(std::uint64_t mac, const TDeviceSignals& heard)>& take) const
{
    std::vector<std::uint64_t> macs;
    macs.reserve(signals_.size());
    for (const auto& [mac, packed] : signals_)
        macs.push_back(mac);
    std::ranges::sort(macs);
    for (const std::uint64_t mac : macs)
        take(mac, Of(mac));
}

}  // namespace brellion
