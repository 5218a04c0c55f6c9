#include "devicereading.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <tuple>

#include "macaddress.h"
#include "shorttext.h"
#include "watch.h"

namespace brellion {

namespace {

// The history's item of the address, which a listing may have written with dashes or colons.
const TMACItem* HistoryItem(const TMACList& history, std::uint64_t mac)
{
    std::string text = FormatMAC(mac);
    long at = history.IndexOf(text);
    if (at < 0) {
        std::ranges::replace(text, '-', ':');
        at = history.IndexOf(text);
    }
    return at >= 0 ? &history[static_cast<std::size_t>(at)] : nullptr;
}

}  // namespace

TDeviceFacts ReadDeviceFacts(const TWatch& watch, std::uint64_t mac, TUnixTime since)
{
    TDeviceFacts facts;
    facts.MAC = mac;
    facts.Addresses.push_back(mac);
    std::ranges::copy(watch.Links().LinkedTo(mac), std::back_inserter(facts.Addresses));
    if (const TDeviceName* given = watch.Names().Find(mac))
        facts.Given = *given;
    for (const ENameSource source : NameSources)
        if (const THeardName* heard = watch.AutoNames().Of(mac, source))
            facts.Heard.push_back(*heard);
    const TMACList& history = watch.History().MACList();
    const TDeviceStore* store = watch.Store();
    for (const std::uint64_t address : facts.Addresses) {
        if (const TMACItem* item = HistoryItem(history, address))
            for (const TIPEntry& entry : item->IPs.Entries())
                facts.IPv4.push_back({std::string(WithoutTrailingBlanks(entry.IP.View())), entry.Time, address});
        std::ranges::copy(watch.Neighbours6().Of(address), std::back_inserter(facts.IPv6));
        if (store != nullptr)
            std::ranges::copy(store->Intervals(address, since), std::back_inserter(facts.Stays));
    }
    std::ranges::stable_sort(facts.IPv4, std::less{}, &TDeviceFacts::TIPv4::FirstSeen);
    std::ranges::stable_sort(facts.IPv6, std::greater{}, &TStoredAddress6::LastSeen);
    std::ranges::sort(facts.Stays, std::less{}, &TPresenceInterval::Start);
    if (store != nullptr)
        facts.Events = store->EventsOf(facts.Addresses, MostDeviceEvents);
    return facts;
}

std::vector<int> DevicesHereByHour(const TWatch& watch, TUnixTime start, int hours)
{
    std::vector<int> counts(static_cast<std::size_t>(std::max(hours, 0)), 0);
    const TDeviceStore* store = watch.Store();
    if (store == nullptr || hours <= 0)
        return counts;
    // Each stay as the hours it touches, by device; a device's overlapping ones are merged, so that
    // it counts once an hour, and the counts come from where each run of hours begins and ends.
    struct THours {
        std::uint64_t Device = 0;
        int First = 0;
        int Last = 0;
    };
    std::vector<THours> runs;
    const TUnixTime end = start + static_cast<TUnixTime>(hours) * 3600;
    for (const TPresenceInterval& stay : store->IntervalsSince(start))
        if (stay.Start < end)
            runs.push_back({watch.Links().DeviceOf(stay.MAC),
                            static_cast<int>(std::max<TUnixTime>(stay.Start - start, 0) / 3600),
                            static_cast<int>((std::min(stay.End, end - 1) - start) / 3600)});
    std::ranges::sort(runs, [](const THours& a, const THours& b) {
        return std::tie(a.Device, a.First) < std::tie(b.Device, b.First);
    });
    std::vector<int> changes(counts.size() + 1, 0);
    for (std::size_t i = 0; i < runs.size();) {
        THours merged = runs[i];
        for (++i; i < runs.size() && runs[i].Device == merged.Device && runs[i].First <= merged.Last + 1; ++i)
            merged.Last = std::max(merged.Last, runs[i].Last);
        ++changes[static_cast<std::size_t>(merged.First)];
        --changes[static_cast<std::size_t>(merged.Last) + 1];
    }
    int here = 0;
    for (std::size_t hour = 0; hour < counts.size(); ++hour)
        counts[hour] = here += changes[hour];
    return counts;
}

}  // namespace brellion
