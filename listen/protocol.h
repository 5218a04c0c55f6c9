#pragma once

// The lines brellion-listen writes on its standard output for the program, fields parted by one blank:
//   new <ip> <mac>              an ARP pair the table took, told as soon as its frame is read
//   seen <ip> <mac>             a listed ARP pair heard again
//   listed <count>              ArpSeen.txt was written with count pairs, every pair told new before
//                               among them; told after a write that follows a new pair
//   new6 <ip6> <mac>            an IPv6 pair the table took; a probed address once a second passed undefended
//   seen6 <ip6> <mac>           a known IPv6 pair heard again
//   tentative6 <ip6> <mac>      a duplicate address probe: the sender wants the address, not holding it yet
//   router6 <ip6> <mac>         a router advertising itself as a default router
//   name <mac> <source> <name>  a name the device gave itself, source dhcp, mdns or netbios; the name
//                               last, blanks and all, at most MaxNameSize bytes of printable text
//   signal <mac> <kind> <value> what a device said of what it is (SignalName of devicesignals.h);
//                               the value last, blanks and all, at most MaxSignalSize bytes of
//                               printable text
//   ignored <count>             the new senders dropped by the tables so far, told now and then
//   dropped <count>             the frames the kernel's rings had no room for so far, told at most
//                               every DroppedInterval while more are dropped
// as "seen6 2001:db8::b 02-00-5e-00-00-0b". A listener that cannot listen ends with a status other
// than 0 and its reason on the first line of its standard error.
#include <arpa/inet.h>
#include <array>
#include <charconv>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "devicesignals.h"
#include "textchars.h"

namespace brellion {

// Where a name a device gave itself was heard, in the order of trust: a DHCP client's host name
// is what its owner set, an mDNS name what the device announces, a NetBIOS name an older
// announcement of the same, and the resolver's answer only what a server was told. The listener
// hears the first three; the numbers are kept in the device store.
enum class ENameSource : std::uint8_t {
    DHCP = 1,
    MDNS = 2,
    NetBIOS = 3,
    DNS = 4,
};

inline constexpr std::array<ENameSource, 4> NameSources{ENameSource::DHCP, ENameSource::MDNS, ENameSource::NetBIOS,
                                                        ENameSource::DNS};

// "dhcp", "mdns", "netbios" or "dns", as the listener's lines and the listings write them.
constexpr std::string_view NameSourceText(ENameSource source)
{
    switch (source) {
    case ENameSource::DHCP:
        return "dhcp";
    case ENameSource::MDNS:
        return "mdns";
    case ENameSource::NetBIOS:
        return "netbios";
    case ENameSource::DNS:
        return "dns";
    }
    return {};
}

constexpr std::optional<ENameSource> ParseNameSource(std::string_view text)
{
    for (const ENameSource source : NameSources)
        if (NameSourceText(source) == text)
            return source;
    return std::nullopt;
}

namespace listen {

using TIPv4 = std::array<std::uint8_t, 4>;
using TIPv6 = std::array<std::uint8_t, 16>;
using THardwareAddress = std::array<std::uint8_t, 6>;

// The most bytes of a name told, as a DNS label holds.
inline constexpr std::size_t MaxNameSize = 63;
// The most bytes of a signal's value told: a DHCP request list of some fifty options, an SSDP header.
inline constexpr std::size_t MaxSignalSize = 160;
// The most values of one multi-valued kind kept for one device, so that a sender of ever new
// services or types grows nothing past it.
inline constexpr std::size_t MaxSignalValues = 16;

// Kinds of which a device says several at once (services, types, suffixes, models); of the others
// only the newest value holds.
constexpr bool MultiValued(ESignal kind)
{
    return kind == ESignal::MdnsService || kind == ESignal::MdnsModel || kind == ESignal::SsdpType ||
           kind == ESignal::NetbiosSuffix;
}

// The longest IPv6 address in text.
inline constexpr std::size_t MaxIPv6Text = 45;
// The most pairs the listener lists at once unless its --max-pairs says otherwise.
inline constexpr std::size_t DefaultMaxPairs = 16384;
// The most its --max-pairs, or any other figure of its command line, may be.
inline constexpr std::size_t MaxPairsLimit = 2000000;
// The most MiB the ARP receive ring grows to unless its --ring-mb says otherwise: a frame takes a
// slot of 112 bytes there, so 8 MiB hold a second and more of 50,000 ARP frames a second. The IPv6,
// names and link rings grow to an eighth of it each, at least 1 MiB.
inline constexpr std::size_t DefaultRingMB = 8;
inline constexpr std::size_t MaxRingMB = 256;
// The longest interface name its --interface takes (the kernel's IFNAMSIZ less the ending zero).
inline constexpr std::size_t MaxInterfaceName = 15;

// Whether a name can be an interface's and so follow --interface: the kernel's own rule
// (dev_valid_name), which also keeps the name one word of a command line.
constexpr bool IsInterfaceName(std::string_view name)
{
    if (name.empty() || name.size() > MaxInterfaceName || name == "." || name == "..")
        return false;
    for (const char c : name)
        if (c == '/' || c == ':' || static_cast<unsigned char>(c) <= ' ' || c == '\x7f')
            return false;
    return true;
}

// "02-00-5e-00-00-03", as the capture listing writes it
inline std::string FormatHardwareAddress(const THardwareAddress& mac)
{
    char text[18];
    std::snprintf(text, sizeof text, "%02x-%02x-%02x-%02x-%02x-%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

inline std::string FormatIPv4(const TIPv4& ip)
{
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, ip.data(), text, sizeof text);
    return text;
}

inline std::string FormatIPv6(const TIPv6& ip)
{
    char text[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET6, ip.data(), text, sizeof text);
    return text;
}

struct TPairLine {
    enum class EKind : std::uint8_t { New, Seen };
    EKind Kind = EKind::Seen;
    TIPv4 IP{};
    THardwareAddress MAC{};

    bool operator==(const TPairLine&) const = default;
};

struct TPair6Line {
    enum class EKind : std::uint8_t { New, Seen, Tentative, Router };
    EKind Kind = EKind::Seen;
    TIPv6 IP{};
    THardwareAddress MAC{};

    bool operator==(const TPair6Line&) const = default;
};

struct TNameLine {
    THardwareAddress MAC{};
    ENameSource Source = ENameSource::DHCP;
    std::string Name;

    bool operator==(const TNameLine&) const = default;
};

struct TSignalLine {
    THardwareAddress MAC{};
    TSignal Signal;

    bool operator==(const TSignalLine&) const = default;
};

struct TIgnoredLine {
    std::uint64_t Count = 0;

    bool operator==(const TIgnoredLine&) const = default;
};

struct TListedLine {
    std::uint64_t Count = 0;

    bool operator==(const TListedLine&) const = default;
};

struct TDroppedLine {
    std::uint64_t Count = 0;

    bool operator==(const TDroppedLine&) const = default;
};

// The least time between two dropped lines, so that a ring that overflows for a minute costs six.
inline constexpr std::chrono::seconds DroppedInterval{10};

using TLine = std::variant<TPairLine, TPair6Line, TNameLine, TSignalLine, TIgnoredLine, TListedLine, TDroppedLine>;

namespace protocol {

// By kind, in the order of the kinds.
inline constexpr std::array<std::string_view, 2> PairWords{"new", "seen"};
inline constexpr std::array<std::string_view, 4> Pair6Words{"new6", "seen6", "tentative6", "router6"};
inline constexpr std::string_view NameWord = "name";
inline constexpr std::string_view SignalWord = "signal";
inline constexpr std::string_view IgnoredWord = "ignored";
inline constexpr std::string_view ListedWord = "listed";
inline constexpr std::string_view DroppedWord = "dropped";

// In either letter case, with colons too, blanks around it aside.
constexpr std::optional<THardwareAddress> ParseHardwareAddress(std::string_view text)
{
    text = TrimBlanks(text);
    if (text.size() != 17 || (text[2] != '-' && text[2] != ':'))
        return std::nullopt;
    THardwareAddress mac{};
    for (std::size_t i = 0; i < mac.size(); ++i) {
        const int high = HexDigit(text[3 * i]);
        const int low = HexDigit(text[3 * i + 1]);
        if (high < 0 || low < 0 || (i < 5 && text[3 * i + 2] != text[2]))
            return std::nullopt;
        mac[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return mac;
}

// A field ends at a NUL, as the C library reads it.
template <class TAddress>
std::optional<TAddress> ParseIP(int family, std::string_view text)
{
    TAddress ip{};
    if (::inet_pton(family, std::string(text).c_str(), ip.data()) != 1)
        return std::nullopt;
    return ip;
}

// Digits, perhaps after blanks and a plus sign.
inline std::optional<std::uint64_t> ParseCount(std::string_view text)
{
    text = TrimBlanks(text.substr(0, text.find('\0')));
    if (text.starts_with('+'))
        text.remove_prefix(1);
    std::uint64_t count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return count;
}

inline std::optional<TLine> ReadPair(std::string_view line)
{
    const std::size_t first = line.find(' ');
    const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos)
        return std::nullopt;
    const std::string_view word = line.substr(0, first);
    const auto ip = ParseIP<TIPv4>(AF_INET, line.substr(first + 1, second - first - 1));
    const auto mac = ParseHardwareAddress(line.substr(second + 1));
    if ((word != PairWords[0] && word != PairWords[1]) || !ip || !mac)
        return std::nullopt;
    return TPairLine{word == PairWords[0] ? TPairLine::EKind::New : TPairLine::EKind::Seen, *ip, *mac};
}

inline std::optional<TLine> ReadPair6(TPair6Line::EKind kind, std::string_view rest)
{
    const std::size_t blank = rest.find(' ');
    if (blank == std::string_view::npos || blank > MaxIPv6Text)
        return std::nullopt;
    const auto ip = ParseIP<TIPv6>(AF_INET6, rest.substr(0, blank));
    const auto mac = ParseHardwareAddress(rest.substr(blank + 1));
    if (!ip || !mac)
        return std::nullopt;
    return TPair6Line{kind, *ip, *mac};
}

// Printable: what the listener's cleaning leaves.
inline bool CleanLineText(std::string_view text)
{
    bool clean = true;
    for (const char c : text)
        clean &= static_cast<unsigned char>(c) >= 0x20 && c != 0x7f;
    return clean;
}

inline std::optional<TLine> ReadSignal(std::string_view rest)
{
    const std::size_t macEnd = rest.find(' ');
    const std::size_t kindEnd = macEnd == std::string_view::npos ? macEnd : rest.find(' ', macEnd + 1);
    if (kindEnd == std::string_view::npos)
        return std::nullopt;
    const auto mac = ParseHardwareAddress(rest.substr(0, macEnd));
    const auto kind = SignalFromName(rest.substr(macEnd + 1, kindEnd - macEnd - 1));
    const std::string_view value = rest.substr(kindEnd + 1);
    if (!mac || !kind || value.empty() || value.size() > MaxSignalSize || !CleanLineText(value))
        return std::nullopt;
    return TSignalLine{*mac, {*kind, std::string(value)}};
}

inline std::optional<TLine> ReadName(std::string_view rest)
{
    const std::size_t macEnd = rest.find(' ');
    const std::size_t sourceEnd = macEnd == std::string_view::npos ? macEnd : rest.find(' ', macEnd + 1);
    if (sourceEnd == std::string_view::npos)
        return std::nullopt;
    const auto mac = ParseHardwareAddress(rest.substr(0, macEnd));
    const auto source = ParseNameSource(rest.substr(macEnd + 1, sourceEnd - macEnd - 1));
    const std::string_view name = rest.substr(sourceEnd + 1);
    // The listener cleans names; a line that is not clean is none of its.
    if (!mac || !source || *source == ENameSource::DNS || name.empty() || name.size() > MaxNameSize ||
        !CleanLineText(name))
        return std::nullopt;
    return TNameLine{*mac, *source, std::string(name)};
}

}  // namespace protocol

// The line for the program, ending in a newline. A name is told as it is: the listener cleans it first.
inline std::string WriteLine(const TLine& line)
{
    using namespace protocol;
    std::string text;
    if (const auto* pair = std::get_if<TPairLine>(&line)) {
        text.append(PairWords[static_cast<std::size_t>(pair->Kind)]) += ' ';
        (text += FormatIPv4(pair->IP)) += ' ';
        text += FormatHardwareAddress(pair->MAC);
    } else if (const auto* pair6 = std::get_if<TPair6Line>(&line)) {
        text.append(Pair6Words[static_cast<std::size_t>(pair6->Kind)]) += ' ';
        (text += FormatIPv6(pair6->IP)) += ' ';
        text += FormatHardwareAddress(pair6->MAC);
    } else if (const auto* name = std::get_if<TNameLine>(&line)) {
        text.append(NameWord) += ' ';
        (text += FormatHardwareAddress(name->MAC)) += ' ';
        text.append(NameSourceText(name->Source)) += ' ';
        text += name->Name;
    } else if (const auto* signal = std::get_if<TSignalLine>(&line)) {
        text.append(SignalWord) += ' ';
        (text += FormatHardwareAddress(signal->MAC)) += ' ';
        text.append(SignalName(signal->Signal.Kind)) += ' ';
        text += signal->Signal.Value;
    } else if (const auto* ignored = std::get_if<TIgnoredLine>(&line)) {
        text.append(IgnoredWord) += ' ';
        text += std::to_string(ignored->Count);
    } else if (const auto* listed = std::get_if<TListedLine>(&line)) {
        text.append(ListedWord) += ' ';
        text += std::to_string(listed->Count);
    } else {
        text.append(DroppedWord) += ' ';
        text += std::to_string(std::get<TDroppedLine>(line).Count);
    }
    return text += '\n';
}

// The line the listener wrote, blanks at both ends aside, or none for one that is not its.
inline std::optional<TLine> ReadLine(std::string_view line)
{
    using namespace protocol;
    line = TrimBlanks(line);
    const std::string_view word = line.substr(0, line.find(' '));
    if (word.size() == line.size())
        return std::nullopt;
    const std::string_view rest = line.substr(word.size() + 1);
    if (word == PairWords[0] || word == PairWords[1])
        return ReadPair(line);
    for (std::size_t kind = 0; kind < Pair6Words.size(); ++kind)
        if (word == Pair6Words[kind])
            return ReadPair6(static_cast<TPair6Line::EKind>(kind), rest);
    if (word == NameWord)
        return ReadName(rest);
    if (word == SignalWord)
        return ReadSignal(rest);
    const auto count = ParseCount(rest);
    if (!count)
        return std::nullopt;
    if (word == IgnoredWord)
        return TIgnoredLine{*count};
    if (word == ListedWord)
        return TListedLine{*count};
    if (word == DroppedWord)
        return TDroppedLine{*count};
    return std::nullopt;
}

}  // namespace listen
}  // namespace brellion
