#include "noticeplan.h"

#include <QtGlobal>
#include <algorithm>
#include <cctype>
#include <utility>

#include "chosenname.h"
#include "makertable.h"

namespace brellion {

namespace {

// The format with %1, %2... replaced by the arguments.
std::string Filled(const std::string& format, std::initializer_list<std::string_view> arguments)
{
    std::string text;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const std::size_t n = i + 1 < format.size() ? static_cast<std::size_t>(format[i + 1] - '1') : arguments.size();
        if (format[i] == '%' && n < arguments.size()) {
            text += arguments.begin()[n];
            ++i;
        } else {
            text += format[i];
        }
    }
    return text;
}

}  // namespace

std::string TNoticePlan::Text(const char* english, std::initializer_list<std::string_view> arguments) const
{
    return Filled(translate_ ? translate_(english, -1) : std::string(english), arguments);
}

std::string TNoticePlan::Counted(const char* english, std::size_t count,
                                 std::initializer_list<std::string_view> arguments) const
{
    std::string format = translate_ ? translate_(english, static_cast<int>(count)) : std::string(english);
    for (std::size_t at = format.find("%n"); at != std::string::npos; at = format.find("%n", at))
        format.replace(at, 2, std::to_string(count));
    return Filled(format, arguments);
}

// The first lines of several notices, then how many more there are.
std::string TNoticePlan::FirstLines(const std::vector<TNotice>& notices) const
{
    std::string body;
    for (std::size_t i = 0; i < notices.size() && i < MostNoticesAtOnce; ++i)
        body.append(i == 0 ? "" : "\n").append(notices[i].Line);
    if (notices.size() > MostNoticesAtOnce)
        body.append("\n").append(Text(QT_TRANSLATE_NOOP("brellion::TNoticePlan", "and %1 more"),
                                      {std::to_string(notices.size() - MostNoticesAtOnce)}));
    return body;
}

TNotice TNoticePlan::Together(std::string summary, const std::vector<TNotice>& notices) const
{
    TNotice together{std::move(summary), FirstLines(notices), 0, notices.front().MAC, {}, true};
    for (const auto& notice : notices)
        together.Urgency = std::max(together.Urgency, notice.Urgency);
    together.Line = together.Summary;
    return together;
}

std::string MutedForm(std::string_view mac)
{
    std::string form(mac);
    for (char& c : form)
        c = c == ':' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return form;
}

void TNoticePlan::SetMuted(bool muted, std::string_view mac)
{
    if (muted)
        muted_.insert(MutedForm(mac));
    else
        muted_.erase(MutedForm(mac));
}

bool TNoticePlan::Muted(std::string_view mac) const
{
    return muted_.contains(MutedForm(mac));
}

std::string TNoticePlan::Maker(std::string_view mac) const
{
    std::string maker = makerOf_ ? makerOf_(mac) : std::string();
    // The window's word for it, in the user's language.
    if (maker == LocalAddressText)
        return Text(QT_TRANSLATE_NOOP("brellion::TNoticePlan", "private address"), {});
    return maker;
}

std::string TNoticePlan::Described(std::string_view mac) const
{
    return NamedDevice({}, mac, Maker(mac));
}

std::string TNoticePlan::Named(std::string_view mac) const
{
    return NamedDevice(nameOf_ ? nameOf_(mac).Name : std::string(), mac, Maker(mac));
}

void TNoticePlan::AddNewDevice(std::string_view mac, std::string_view ip, bool discovering,
                               std::vector<TNotice>& notices)
{
    if (!Wants(ENoticeKind::NewDevice))
        return;
    const TName name = nameOf_ ? nameOf_(mac) : TName();
    std::string body;
    std::string line;
    if (!name.UsedBy.empty()) {
        // Any device can give any name: a name another one used makes the newcomer no less new.
        const std::string newcomer = Described(mac);
        const std::initializer_list<std::string_view> facts{newcomer, name.Name, name.UsedBy, name.UsedUntil, ip};
        body = Text(QT_TRANSLATE_NOOP("brellion::TNoticePlan", "%1 calls itself %2, a name %3 used until %4, IP %5"),
                    facts);
        line = Text(
            QT_TRANSLATE_NOOP("brellion::TNoticePlan", "New device %1 calls itself %2, a name %3 used until %4, IP %5"),
            facts);
    } else {
        const std::string named = Named(mac);
        body = Text(QT_TRANSLATE_NOOP("brellion::TNoticePlan", "%1, IP %2"), {named, ip});
        line = Text(QT_TRANSLATE_NOOP("brellion::TNoticePlan", "New device %1, IP %2"), {named, ip});
    }
    const std::string kind = kindOf_ ? kindOf_(mac) : std::string();
    std::string summary = kind.empty()
                              ? Text(QT_TRANSLATE_NOOP("brellion::TNoticePlan", "New device on the network"))
                              : Text(QT_TRANSLATE_NOOP("brellion::TNoticePlan", "New %1 on the network"), {kind});
    TNotice notice{std::move(summary), std::move(body), 1, std::string(mac), std::move(line)};
    (discovering ? gathered_ : notices).push_back(std::move(notice));
}

std::optional<TNotice> TNoticePlan::KindChangeNotice(std::string_view mac, std::string_view was,
                                                     std::string_view now) const
{
    if (Muted(mac) || !Wants(ENoticeKind::Spoofing))
        return std::nullopt;
    const std::string named = Named(mac);
    std::string body =
        Text(QT_TRANSLATE_NOOP("brellion::TNoticePlan", "%1 now looks like: %2 (was: %3)"), {named, now, was});
    return TNotice{Text(QT_TRANSLATE_NOOP("brellion::TNoticePlan", "A known device looks like another kind")), body, 2,
                   std::string(mac), body};
}

std::vector<TNotice> TNoticePlan::NewDeviceNotices(const std::vector<TNewAddress>& addresses, double now)
{
    std::vector<TNotice> notices;
    for (const auto& address : addresses) {
        const std::string_view mac = address.MAC.View();
        if (toldNew_.erase(MutedForm(mac)) > 0 || Quiet(mac) || (isKnown_ && isKnown_(mac)))
            continue;
        AddNewDevice(mac, WithoutTrailingBlanks(address.IP.View()), Discovering(now), notices);
    }
    return Bounded(std::move(notices));
}

std::vector<TNotice> TNoticePlan::Bounded(std::vector<TNotice> notices) const
{
    if (notices.size() > MostNoticesAtOnce)
        return {Together(Text(QT_TRANSLATE_NOOP("brellion::TNoticePlan", "%1 changes on the network"),
                              {std::to_string(notices.size())}),
                         notices)};
    return notices;
}

void TNoticePlan::SetKindsOff(const std::vector<std::string>& names)
{
    kindsOff_.clear();
    for (const ENoticeKind kind : NoticeKinds)
        if (std::find(names.begin(), names.end(), NoticeKindName(kind)) != names.end())
            kindsOff_.insert(kind);
}

bool TNoticePlan::Quiet(std::string_view mac) const
{
    return Muted(mac);
}

std::vector<TNotice> TNoticePlan::Plan(const TCheckReport& report, const TMACList& history, double now)
{
    if (!oldest_ && history.Count() > 0) {
        double oldest = now;
        for (std::size_t i = 0; i < history.Count(); ++i)
            for (const auto& entry : history[i].IPs.Entries())
                oldest = std::min(oldest, entry.Time);
        oldest_ = oldest;
    }
    const bool discovering = Discovering(now);

    std::vector<TNotice> notices;
    for (const auto& address : report.NewAddresses) {
        const std::string_view mac = address.MAC.View();
        if (toldNew_.erase(MutedForm(mac)) > 0 || Quiet(mac) || (isKnown_ && isKnown_(mac)))
            continue;
        AddNewDevice(mac, WithoutTrailingBlanks(address.IP.View()), discovering, notices);
    }

    // The first check tells nothing else: what it finds was so before the program started.
    if (firstChecked_) {
        for (const auto& change : report.IPChanges) {
            const std::string_view mac = change.MAC.View();
            if (Quiet(mac) || !Wants(ENoticeKind::IPChange))
                continue;
            const std::string ips = std::string(WithoutTrailingBlanks(change.OldIP.View())) + " \u2192 " +
                                    std::string(WithoutTrailingBlanks(change.NewIP.View()));
            notices.push_back({Text(QT_TRANSLATE_NOOP("brellion::TNoticePlan", "Device changed its IP")),
                               Named(mac) + ": " + ips, 1, std::string(mac), std::string(mac) + ": " + ips});
        }
        for (const auto& holder : report.WatchedHolders) {
            const auto before = holders_.find(std::string(WithoutTrailingBlanks(holder.IP.View())));
            const std::string_view mac = holder.MAC.View();
            if (before == holders_.end() || MutedForm(before->second) == MutedForm(mac) || Quiet(mac) ||
                !Wants(ENoticeKind::Spoofing))
                continue;
            const std::string ip(WithoutTrailingBlanks(holder.IP.View()));
            notices.push_back(
                {Text(QT_TRANSLATE_NOOP("brellion::TNoticePlan", "Gateway changed hands: possible spoofing")),
                 Text(QT_TRANSLATE_NOOP("brellion::TNoticePlan",
                                        "The default gateway %1 is now answered by %2, before by %3. Another device "
                                        "may be posing as the gateway (ARP spoofing)."),
                      {ip, Named(mac), before->second}),
                 2, std::string(mac),
                 Text(QT_TRANSLATE_NOOP("brellion::TNoticePlan", "Gateway %1 now at %2"), {ip, mac})});
        }
    }
    std::map<std::string, std::vector<std::string>> claims;
    for (const auto& claim : report.SharedIPs) {
        std::vector<std::string> macs;
        bool allMuted = true;
        for (const auto& mac : claim.MACs) {
            macs.emplace_back(mac.View());
            allMuted = allMuted && Quiet(mac.View());
        }
        const std::string ip(WithoutTrailingBlanks(claim.IP.View()));
        const auto before = claims_.find(ip);
        const bool told = before != claims_.end() && before->second == macs;
        if (firstChecked_ && !told && !allMuted && !macs.empty() && Wants(ENoticeKind::Spoofing))
            notices.push_back(ConflictNotice(ip, macs));
        claims.emplace(ip, std::move(macs));
    }
    claims_ = std::move(claims);
    for (const auto& holder : report.WatchedHolders)
        holders_[std::string(WithoutTrailingBlanks(holder.IP.View()))] = std::string(holder.MAC.View());
    firstChecked_ = true;
    return Bounded(std::move(notices));
}

void TNoticePlan::SetLearning(double start, std::size_t found)
{
    learningStart_ = start;
    foundBefore_ = found;
}

bool TNoticePlan::Discovering(double now) const
{
    const std::optional<double> start = learningStart_ ? learningStart_ : oldest_;
    return start && now < *start + DiscoveryDays;
}

bool TNoticePlan::Flooding(double now) const
{
    return lastIgnored_ && now - *lastIgnored_ < FloodQuietDays;
}

double TNoticePlan::TGathering::Due() const
{
    return std::min(Last + IPv6QuietDays, First + IPv6GatherDays);
}

void TNoticePlan::GatherIPv6(const std::vector<TIPv6Change>& changes, double now)
{
    for (const TIPv6Change& change : changes) {
        if (Quiet(change.MAC))
            continue;
        if (change.Kind == TIPv6Change::EKind::NewDevice) {
            if (isKnown_ && isKnown_(change.MAC))
                continue;
            toldNew_.insert(MutedForm(change.MAC));
        }
        TGathering& gathering = change.Kind == TIPv6Change::EKind::NewRouter ? routers_ : ipv6News_;
        if (gathering.Changes.empty())
            gathering.First = now;
        gathering.Last = now;
        gathering.Changes.push_back(change);
    }
}

std::optional<double> TNoticePlan::IPv6Due() const
{
    std::optional<double> due;
    if (!ipv6News_.Changes.empty())
        due = ipv6News_.Due();
    if (!routers_.Changes.empty()) {
        const double routers = std::max(routers_.Due(), routerTold_ ? *routerTold_ + RouterRepeatDays : 0.0);
        due = due ? std::min(*due, routers) : routers;
    }
    return due;
}

std::vector<TNotice> TNoticePlan::TakeIPv6(double now)
{
    std::vector<TNotice> notices;
    if (!ipv6News_.Changes.empty() && ipv6News_.Due() <= now) {
        // Each address's claimants in the order they came, the first holder second, as one conflict tells them.
        std::vector<std::pair<std::string, std::vector<std::string>>> conflicts;
        std::vector<TNotice> devices;
        for (const TIPv6Change& change : std::exchange(ipv6News_.Changes, {})) {
            if (change.Kind == TIPv6Change::EKind::NewDevice) {
                AddNewDevice(change.MAC, change.IP, Discovering(now), devices);
                continue;
            }
            auto conflict = std::find_if(conflicts.begin(), conflicts.end(),
                                         [&](const auto& each) { return each.first == change.IP; });
            if (conflict == conflicts.end())
                conflict = conflicts.insert(conflicts.end(), {change.IP, {}});
            for (const std::string& mac : {change.MAC, change.Other})
                if (std::find(conflict->second.begin(), conflict->second.end(), mac) == conflict->second.end())
                    conflict->second.push_back(mac);
        }
        if (devices.size() <= MostNoticesAtOnce || !Flooding(now))
            notices = std::move(devices);
        for (const auto& [ip, macs] : conflicts)
            if (Wants(ENoticeKind::Spoofing))
                notices.push_back(ConflictNotice(ip, macs));
    }
    if (!routers_.Changes.empty() && routers_.Due() <= now &&
        (!routerTold_ || now >= *routerTold_ + RouterRepeatDays)) {
        const std::vector<TIPv6Change> routers = std::exchange(routers_.Changes, {});
        if (Wants(ENoticeKind::Spoofing)) {
            notices.push_back(RouterNotice(routers));
            routerTold_ = now;
        }
    }
    return Bounded(std::move(notices));
}

TNotice TNoticePlan::RouterNotice(const std::vector<TIPv6Change>& routers) const
{
    const TIPv6Change& first = routers.front();
    if (routers.size() == 1)
        return {Text(QT_TRANSLATE_NOOP("brellion::TNoticePlan", "New IPv6 router: possible spoofing")),
                Text(QT_TRANSLATE_NOOP("brellion::TNoticePlan",
                                       "%1 now announces itself as a router from %2. Unless it is a router you set "
                                       "up, another device may be posing as one (router advertisement spoofing)."),
                     {Named(first.MAC), first.IP}),
                2, first.MAC,
                Text(QT_TRANSLATE_NOOP("brellion::TNoticePlan", "New IPv6 router %1 at %2"), {first.MAC, first.IP})};
    const std::size_t others = routers.size() - 1;
    return {
        Counted(QT_TRANSLATE_N_NOOP("brellion::TNoticePlan", "%n new IPv6 routers: possible spoofing"), routers.size()),
        Counted(QT_TRANSLATE_N_NOOP("brellion::TNoticePlan",
                                    "%1 now announces itself as a router from %2, and %n other device(s) as "
                                    "well. Unless they are routers you set up, a device may be posing as "
                                    "one (router advertisement spoofing)."),
                others, {Named(first.MAC), first.IP}),
        2,
        first.MAC,
        Counted(QT_TRANSLATE_N_NOOP("brellion::TNoticePlan", "New IPv6 router %1 at %2 and %n other(s)"), others,
                {first.MAC, first.IP}),
        true};
}

TNotice TNoticePlan::ConflictNotice(const std::string& ip, const std::vector<std::string>& macs) const
{
    // A flood of forged claimants would make a notice of hundreds of addresses.
    std::string list;
    for (std::size_t i = 0; i < std::min(macs.size(), MostClaimantsNamed); ++i)
        list += (list.empty() ? "" : ", ") + macs[i];
    if (macs.size() > MostClaimantsNamed)
        list = Text(QT_TRANSLATE_NOOP("brellion::TNoticePlan", "%1 and %2 more"),
                    {list, std::to_string(macs.size() - MostClaimantsNamed)});
    return {Text(QT_TRANSLATE_NOOP("brellion::TNoticePlan", "IP address conflict")),
            Text(QT_TRANSLATE_NOOP("brellion::TNoticePlan", "%1 is claimed by %2"), {ip, list}), 1, macs.front(),
            Text(QT_TRANSLATE_NOOP("brellion::TNoticePlan", "Conflict on %1: %2"), {ip, list})};
}

std::vector<TNotice> TNoticePlan::PresenceNotices(const std::vector<TPresenceChange>& changes) const
{
    std::vector<TNotice> notices;
    for (const TPresenceChange& change : changes) {
        if (Quiet(change.MAC) || !Wants(ENoticeKind::Presence))
            continue;
        const std::string text = change.Left
                                     ? Text(QT_TRANSLATE_NOOP("brellion::TNoticePlan", "%1 left (last seen %2)"),
                                            {change.Label, change.LastSeen})
                                     : Text(QT_TRANSLATE_NOOP("brellion::TNoticePlan", "%1 is back"), {change.Label});
        notices.push_back({text, Named(change.MAC), 1, change.MAC, text});
    }
    if (notices.size() > MostNoticesAtOnce)
        return {Together(Text(QT_TRANSLATE_NOOP("brellion::TNoticePlan", "%1 devices left or came back"),
                              {std::to_string(notices.size())}),
                         notices)};
    return notices;
}

std::optional<TNotice> TNoticePlan::Flood(std::uint64_t ignored, double now)
{
    const bool going = lastIgnored_ && now - *lastIgnored_ < FloodQuietDays;
    lastIgnored_ = now;
    if (going || !Wants(ENoticeKind::Flood))
        return std::nullopt;
    TNotice notice{
        Text(QT_TRANSLATE_NOOP("brellion::TNoticePlan", "Too many new addresses")),
        Text(QT_TRANSLATE_NOOP("brellion::TNoticePlan",
                               "%1 new addresses were ignored: a device may be flooding the network with "
                               "forged ones."),
             {std::to_string(ignored)}),
        2, std::string(),
        Text(QT_TRANSLATE_NOOP("brellion::TNoticePlan", "%1 new addresses ignored"), {std::to_string(ignored)})};
    notice.Gathered = true;
    return notice;
}

std::optional<double> TNoticePlan::GatheredDue() const
{
    const std::optional<double> start = learningStart_ ? learningStart_ : oldest_;
    if ((gathered_.empty() && foundBefore_ == 0) || !start)
        return std::nullopt;
    return *start + DiscoveryDays;
}

std::optional<TNotice> TNoticePlan::TakeGathered()
{
    std::erase_if(gathered_, [this](const TNotice& notice) { return Quiet(notice.MAC); });
    const std::size_t count = gathered_.size() + std::exchange(foundBefore_, 0);
    if (count == 0)
        return std::nullopt;
    const std::string summary =
        count == 1 ? Text(QT_TRANSLATE_NOOP("brellion::TNoticePlan", "1 device found"))
                   : Text(QT_TRANSLATE_NOOP("brellion::TNoticePlan", "%1 devices found"), {std::to_string(count)});
    // What an earlier run gathered is counted; this run's are named.
    TNotice notice = gathered_.empty() ? TNotice{summary, {}, 1, {}, summary, true} : Together(summary, gathered_);
    gathered_.clear();
    return notice;
}

}  // namespace brellion
