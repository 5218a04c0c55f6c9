#include "netbiosframe.h"

#include <string_view>

#include "arpframe.h"
#include "dnsname.h"
#include "udpdatagram.h"

namespace brellion::listen {
namespace {

constexpr std::uint16_t NameServicePort = 137;
constexpr std::size_t HeaderSize = 12;
constexpr std::uint16_t ResponseFlag = 0x8000;
constexpr unsigned OpcodeShift = 11;
constexpr std::uint16_t RcodeBits = 0x000f;

constexpr unsigned QueryOpcode = 0;
constexpr unsigned RegistrationOpcode = 5;
constexpr unsigned RefreshOpcode = 8;
// Sent for refreshes by some implementations.
constexpr unsigned AlternateRefreshOpcode = 9;

constexpr std::uint16_t TypeNB = 0x0020;
constexpr std::uint16_t ClassIN = 0x0001;
constexpr std::uint16_t GroupFlag = 0x8000;
// Two bytes of flags, then the four of an IPv4 address.
constexpr std::size_t AddressEntrySize = 6;

constexpr std::uint8_t WorkstationSuffix = 0x00;
constexpr std::uint8_t ServerSuffix = 0x20;

// Moves at past count questions, each a name and four bytes of type and class. On false at may
// have stopped part way, so the caller must give up on the message.
bool SkipQuestions(std::span<const std::uint8_t> message, std::size_t count, std::size_t& at)
{
    for (; count > 0; --count) {
        if (!ReadDnsName(message, at, at) || at + 4 > message.size())
            return false;
        at += 4;
    }
    return true;
}

// A name record as this reader takes it: its decoded name and its first address entry's flags.
struct TNameRecord {
    std::array<std::uint8_t, 16> Name{};
    bool Group = false;
    // A registration or refresh, not a query's response.
    bool Registered = false;
};

// The record that carries the name is the additional record of a registration or refresh and the
// answer of a query response; its first address entry must be the sender's own, so that a name
// server answering for another host names nobody.
std::optional<TNameRecord> ReadNameRecord(std::span<const std::uint8_t> packet, const TLinkFacts& link,
                                          const THardwareAddress& frameSource)
{
    const auto datagram = ReadDatagram(packet, link);
    if (!datagram || datagram->DestinationPort != NameServicePort || !UsableNeighbourMAC(frameSource))
        return std::nullopt;
    const auto message = datagram->Payload;
    if (message.size() < HeaderSize)
        return std::nullopt;
    const std::uint16_t flags = Be16(message, 2);
    const unsigned opcode = (flags >> OpcodeShift) & 0x0f;
    const bool response = (flags & ResponseFlag) != 0;
    const std::uint16_t questions = Be16(message, 4);
    const std::uint16_t answers = Be16(message, 6);
    const std::uint16_t additional = Be16(message, 10);
    std::size_t at = HeaderSize;
    const bool registered =
        !response && (opcode == RegistrationOpcode || opcode == RefreshOpcode || opcode == AlternateRefreshOpcode);
    if (registered) {
        if (questions != 1 || answers != 0 || additional != 1 || !SkipQuestions(message, questions, at))
            return std::nullopt;
        if (Be16(message, 8) != 0)
            return std::nullopt;
    } else if (response && opcode == QueryOpcode) {
        if ((flags & RcodeBits) != 0 || answers != 1 || !SkipQuestions(message, questions, at))
            return std::nullopt;
    } else {
        return std::nullopt;
    }

    const auto owner = ReadDnsName(message, at, at);
    if (!owner || owner->LabelCount() == 0 || at + 10 > message.size())
        return std::nullopt;
    const std::size_t length = Be16(message, at + 8);
    const std::size_t dataAt = at + 10;
    if (Be16(message, at) != TypeNB || Be16(message, at + 2) != ClassIN || length < AddressEntrySize ||
        dataAt + length > message.size())
        return std::nullopt;
    if (IPv4At(message, dataAt + 2) != datagram->Source)
        return std::nullopt;
    const auto name = DecodeNetbiosName(owner->Label(0));
    if (!name)
        return std::nullopt;
    return TNameRecord{*name, (Be16(message, dataAt) & GroupFlag) != 0, registered};
}

}  // namespace

std::optional<std::array<std::uint8_t, 16>> DecodeNetbiosName(std::string_view label)
{
    std::array<std::uint8_t, 16> name{};
    if (label.size() != 2 * name.size())
        return std::nullopt;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char high = label[2 * i];
        const char low = label[2 * i + 1];
        if (high < 'A' || high > 'P' || low < 'A' || low > 'P')
            return std::nullopt;
        // For example 'E' and 'G' give 4 << 4 | 6 = 0x46, the letter 'F', and "CA" gives 0x20, a
        // blank.
        name[i] = static_cast<std::uint8_t>((high - 'A') << 4 | (low - 'A'));
    }
    return name;
}

std::optional<TSelfName> ParseNetbiosFrame(std::span<const std::uint8_t> packet, const TLinkFacts& link,
                                           const THardwareAddress& frameSource)
{
    const auto record = ReadNameRecord(packet, link, frameSource);
    if (!record || record->Group || (record->Name.back() != WorkstationSuffix && record->Name.back() != ServerSuffix))
        return std::nullopt;
    // Fifteen bytes padded with blanks, then the suffix; the wildcard name starts with '*'.
    const std::string_view text(reinterpret_cast<const char*>(record->Name.data()), record->Name.size() - 1);
    if (text.front() == '*')
        return std::nullopt;
    std::string cleaned = CleanName(text);
    if (cleaned.empty())
        return std::nullopt;
    return TSelfName{frameSource, ENameSource::NetBIOS, std::move(cleaned), link.InterfaceIndex};
}

std::optional<TSignal> ParseNetbiosSuffix(std::span<const std::uint8_t> packet, const TLinkFacts& link,
                                          const THardwareAddress& frameSource)
{
    const auto record = ReadNameRecord(packet, link, frameSource);
    if (!record || !record->Registered)
        return std::nullopt;
    static constexpr char Digits[] = "0123456789abcdef";
    const std::uint8_t suffix = record->Name.back();
    return TSignal{ESignal::NetbiosSuffix, {Digits[suffix >> 4], Digits[suffix & 0x0f]}};
}

}  // namespace brellion::listen
