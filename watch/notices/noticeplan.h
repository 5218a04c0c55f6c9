#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "checkreport.h"
#include "maclist.h"

namespace brellion {

// One desktop notice: its texts, its urgency (0 low, 1 normal, 2 critical) and the address its
// actions act on.
struct TNotice {
    std::string Summary;
    std::string Body;
    std::uint8_t Urgency = 1;
    std::string MAC;
    // The notice in one line, for a notice that gathers several.
    std::string Line;
    // It stands for several addresses, so muting one from it makes no sense.
    bool Gathered = false;

    bool operator==(const TNotice&) const = default;
};

// A device whose owner asked to hear it left or came back: its address, the name or address to
// call it by, and for one that left when it was last seen, as the user reads times.
struct TPresenceChange {
    std::string MAC;
    std::string Label;
    bool Left = false;
    std::string LastSeen;
};

// What an IPv6 neighbour brought that may be worth telling, its addresses as text: a device never
// seen before, a second hardware address answering for an IPv6 address (Other holds the first),
// or a router never seen before announcing itself.
struct TIPv6Change {
    enum class EKind : std::uint8_t { NewDevice, Conflict, NewRouter };
    EKind Kind = EKind::NewDevice;
    std::string MAC;
    std::string IP;
    std::string Other;
};

// The kinds of notices a user can turn off, each by the name the settings keep it under.
enum class ENoticeKind : std::uint8_t { NewDevice, IPChange, Presence, Spoofing, Flood };
inline constexpr std::array<ENoticeKind, 5> NoticeKinds{
    ENoticeKind::NewDevice, ENoticeKind::IPChange, ENoticeKind::Presence, ENoticeKind::Spoofing, ENoticeKind::Flood};
constexpr std::string_view NoticeKindName(ENoticeKind kind)
{
    switch (kind) {
    case ENoticeKind::NewDevice:
        return "new";
    case ENoticeKind::IPChange:
        return "ip";
    case ENoticeKind::Presence:
        return "presence";
    case ENoticeKind::Spoofing:
        return "spoofing";
    case ENoticeKind::Flood:
        return "flood";
    }
    return {};
}

// While the folder is younger than this (in days, from when learning its network began, else from
// the history's oldest entry) new devices are found in bulk, so they are told in one notice when it ends.
inline constexpr double DiscoveryDays = 15.0 / (24 * 60);
// More notices than this from one check are told as one.
inline constexpr std::size_t MostNoticesAtOnce = 3;
// A flood of new senders that stops this long (in days) has ended; the next one is told again.
inline constexpr double FloodQuietDays = 10.0 / (24 * 60);
// A conflict notice names this many of the addresses claiming the IP.
inline constexpr std::size_t MostClaimantsNamed = 3;
// IPv6 news come one frame at a time: they are gathered until none came for this long (in days)...
inline constexpr double IPv6QuietDays = 2.0 / (24 * 60 * 60);
// ...or for this long after the first, so that a steady flood is still told.
inline constexpr double IPv6GatherDays = 60.0 / (24 * 60 * 60);
// New routers are told at most once in this long (in days), with how many came meanwhile.
inline constexpr double RouterRepeatDays = 1.0 / (24 * 60);

// Decides what each check's report is worth telling: nothing the loaded history held, nothing
// about muted or known addresses, and not many notices at once.
class TNoticePlan final {
public:
    using TIsKnown = std::function<bool(std::string_view mac)>;
    using TMakerOf = std::function<std::string(std::string_view mac)>;
    // The user's language for an English text with %1, %2... in it, and %n for count when it is not
    // negative; English when not set.
    using TTranslate = std::function<std::string(const char* english, int count)>;
    // What to call a device beside its address: the user's name or the one it gave itself. For a
    // new private address giving a name another device gave (a phone that took a new address, or a
    // newcomer posing as it), that device's address and when it last gave the name.
    struct TName {
        std::string Name;
        std::string UsedBy;
        std::string UsedUntil;
    };
    using TNameOf = std::function<TName(std::string_view mac)>;

    void SetKnown(TIsKnown isKnown) { isKnown_ = std::move(isKnown); }
    void SetMakers(TMakerOf makerOf) { makerOf_ = std::move(makerOf); }
    void SetNames(TNameOf nameOf) { nameOf_ = std::move(nameOf); }
    void SetTranslate(TTranslate translate) { translate_ = std::move(translate); }
    // Learning the network began at start (the capture clock's time); found devices were gathered
    // by an earlier run of the program, whose notice is told with this run's.
    void SetLearning(double start, std::size_t found);

    void SetMuted(bool muted, std::string_view mac);
    // The kinds told no more, by their names; other names are passed over.
    void SetKindsOff(const std::vector<std::string>& names);
    bool Muted(std::string_view mac) const;
    const std::set<std::string>& MutedAddresses() const { return muted_; }

    // The notices for a check's report; history is the history after that check and now the
    // time of the capture clock.
    std::vector<TNotice> Plan(const TCheckReport& report, const TMACList& history, double now);
    // The notices for new addresses of a check's report that were held back to wait for their names.
    std::vector<TNotice> NewDeviceNotices(const std::vector<TNewAddress>& addresses, double now);

    // The notices for devices that left or came back, but for muted ones; many are told as one.
    std::vector<TNotice> PresenceNotices(const std::vector<TPresenceChange>& changes) const;

    // Gathers what IPv6 brought, to be told as a check's report is: a new device is told once, from
    // here or by the check that lists its IPv4; now is the time of the capture clock.
    void GatherIPv6(const std::vector<TIPv6Change>& changes, double now);
    // When the gathered IPv6 news are due to be told; empty while none are gathered.
    std::optional<double> IPv6Due() const;
    // The notices for the IPv6 news due by now: conflicts one per address, new routers as one, many
    // new devices in a flood none but the flood's.
    std::vector<TNotice> TakeIPv6(double now);

    // The notice for new senders the listener ignored, told once a flood: again only after a
    // quiet spell.
    std::optional<TNotice> Flood(std::uint64_t ignored, double now);
    // When the gathered new devices are due to be told; empty while none are gathered.
    std::optional<double> GatheredDue() const;
    // The one notice for the devices gathered so far, if any, with those an earlier run gathered;
    // they are then forgotten.
    std::optional<TNotice> TakeGathered();

private:
    // While the history is young, new devices are gathered rather than told one by one.
    bool Discovering(double now) const;
    // New senders were ignored lately, so many new devices at once are the flood's, told by its notice.
    bool Flooding(double now) const;
    std::string Maker(std::string_view mac) const;
    // The address with its maker's name.
    std::string Described(std::string_view mac) const;
    std::string Named(std::string_view mac) const;
    // The notice of a new device at the IP, gathered while the history is young.
    void AddNewDevice(std::string_view mac, std::string_view ip, bool discovering, std::vector<TNotice>& notices);
    // More notices than MostNoticesAtOnce as one.
    std::vector<TNotice> Bounded(std::vector<TNotice> notices) const;
    bool Quiet(std::string_view mac) const;
    bool Wants(ENoticeKind kind) const { return !kindsOff_.contains(kind); }
    // The translated text with %1, %2... replaced by the arguments.
    std::string Text(const char* english, std::initializer_list<std::string_view> arguments = {}) const;
    // As Text, with %n replaced by count in the plural form it takes.
    std::string Counted(const char* english, std::size_t count,
                        std::initializer_list<std::string_view> arguments = {}) const;
    TNotice ConflictNotice(const std::string& ip, const std::vector<std::string>& macs) const;
    TNotice RouterNotice(const std::vector<TIPv6Change>& routers) const;
    std::string FirstLines(const std::vector<TNotice>& notices) const;
    TNotice Together(std::string summary, const std::vector<TNotice>& notices) const;

    TIsKnown isKnown_;
    TMakerOf makerOf_;
    TNameOf nameOf_;
    TTranslate translate_;
    std::set<std::string> muted_;
    std::set<ENoticeKind> kindsOff_;
    bool firstChecked_ = false;
    std::optional<double> oldest_;
    std::optional<double> learningStart_;
    std::size_t foundBefore_ = 0;
    std::optional<double> lastIgnored_;
    std::vector<TNotice> gathered_;
    // Devices told as new from their IPv6 before any check listed their IPv4.
    std::set<std::string> toldNew_;
    // The address each watched IP was last listed with.
    std::map<std::string, std::string> holders_;
    // The IPs claimed by several addresses in the last listing, with their claimants.
    std::map<std::string, std::vector<std::string>> claims_;
    // IPv6 news waiting to be told, with when the first and the last came.
    struct TGathering {
        std::vector<TIPv6Change> Changes;
        double First = 0;
        double Last = 0;

        double Due() const;
    };
    TGathering ipv6News_;
    TGathering routers_;
    std::optional<double> routerTold_;
};

// The address in the form muted addresses are kept in: lower case, '-' between the bytes.
std::string MutedForm(std::string_view mac);

}  // namespace brellion
