#pragma once

#include <cstdint>
#include <unordered_map>

#include "admission.h"
#include "presence.h"

namespace brellion {

// The admission of new devices from the kernel's neighbour tables, which any host on the segment
// can fill: the listener's rule, a row counting as heard again once the kernel confirmed it anew
// (a forged sender's entry is never confirmed again). The kernel learns its neighbours from the
// frames the listener hears too, and the listener hears them first, so while it runs its bucket is
// the one: a kernel row read once waits for the listener to tell of its device, and comes in by
// itself only when confirmed anew. Else two buckets, the listener's and this, would each let a
// flood's bucket in, whichever spent first.
class TKernelGate final {
public:
    // Whether a row of a device not yet known comes in; a row read again unchanged stays waiting.
    bool Admit(std::uint64_t mac, std::int64_t confirmedAt, TUnixTime now);
    // A new device the listener let in draws on the same bucket and the same cap.
    void Spend(TUnixTime now);
    // Whether the listener runs, rationing the senders it hears by its own bucket.
    void SetListening(bool listening) { listening_ = listening; }
    std::uint64_t Ignored() const { return gate_.Ignored(); }

private:
    static listen::TClock::time_point At(TUnixTime now)
    {
        return listen::TClock::time_point(std::chrono::seconds(now));
    }
    void StartHour(TUnixTime now);

    // The table is read at each check, a minute apart, so a flood is over only after some checks.
    listen::TAdmissionGate gate_{listen::TAdmission{.FloodQuiet = std::chrono::minutes(5)}};
    // Rows waiting, by device, with the confirmation they were last judged by.
    std::unordered_map<std::uint64_t, std::int64_t> waiting_;
    // The cap bounds the devices let in within an hour, as the listener's bounds the pairs it lists.
    std::size_t admitted_ = 0;
    TUnixTime countedSince_ = 0;
    bool listening_ = false;
};

}  // namespace brellion
