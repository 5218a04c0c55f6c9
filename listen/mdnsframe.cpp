#include "mdnsframe.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "arpframe.h"
#include "dnsname.h"
#include "udpdatagram.h"

namespace brellion::listen {
namespace {

constexpr std::uint16_t MdnsPort = 5353;
constexpr std::size_t HeaderSize = 12;
constexpr std::uint16_t ResponseFlag = 0x8000;
constexpr std::uint16_t OpcodeBits = 0x7800;
constexpr std::uint16_t RcodeBits = 0x000f;

constexpr std::uint16_t TypeA = 1;
constexpr std::uint16_t TypePtr = 12;
constexpr std::uint16_t TypeSrv = 33;
constexpr std::uint16_t TypeTxt = 16;
// What one message may tell of its sender at most; an announcement of a device holds a dozen.
constexpr std::size_t MaxSignalsPerMessage = 32;
constexpr std::size_t SrvTargetAt = 6;

// Better evidence of the sender's own name ranks higher.
enum class EEvidence {
    None,
    Service,
    Reverse,
    Address,
};

// "<name>.local": a host name on the link, not a service instance or anything longer.
bool LocalHostName(const TDnsName& name)
{
    return name.LabelCount() == 2 && name.EndsWith("local") && !name.Label(0).empty();
}

// "d.c.b.a.in-addr.arpa" for the address a.b.c.d.
bool ReverseNameOf(const TDnsName& name, const TIPv4& ip)
{
    if (name.LabelCount() != 6 || !name.LabelIs(4, "in-addr") || !name.LabelIs(5, "arpa"))
        return false;
    for (std::size_t i = 0; i < 4; ++i)
        if (name.Label(i) != std::to_string(ip[3 - i]))
            return false;
    return true;
}

// "_services._dns-sd._udp.local", whose pointers name the service types announced.
bool ServiceEnumeration(const TDnsName& name)
{
    return name.LabelCount() == 4 && name.LabelIs(0, "_services") && name.LabelIs(1, "_dns-sd") &&
           name.LabelIs(2, "_udp") && name.EndsWith("local");
}

// "_ipp._tcp" of a name "_ipp._tcp.local", in small letters and cleaned; empty for any other name.
std::string ServiceType(const TDnsName& name)
{
    if (name.LabelCount() != 3 || !name.EndsWith("local") || !(name.LabelIs(1, "_tcp") || name.LabelIs(1, "_udp")))
        return {};
    const std::string_view service = name.Label(0);
    if (service.size() < 2 || service.front() != '_')
        return {};
    std::string type(service);
    type += '.';
    type += name.Label(1);
    for (char& c : type)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return CleanSignal(type);
}

// The TXT strings that name a model, "key=value" as given, of a device-info record, a cast
// device, a printer or an AirPlay receiver.
std::vector<std::string> ModelTexts(std::span<const std::uint8_t> data)
{
    static constexpr std::string_view Keys[] = {"model", "md", "ty", "product", "am"};
    std::vector<std::string> texts;
    for (std::size_t at = 0; at < data.size();) {
        const std::size_t length = data[at];
        if (at + 1 + length > data.size())
            break;
        const std::string_view text(reinterpret_cast<const char*>(data.data() + at + 1), length);
        at += 1 + length;
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos || equals + 1 == text.size())
            continue;
        std::string key(text.substr(0, equals));
        for (char& c : key)
            c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (std::ranges::find(Keys, key) == std::end(Keys))
            continue;
        const std::string value = CleanSignal(text.substr(equals + 1));
        if (!value.empty())
            texts.push_back(CleanSignal(key + '=' + value));
    }
    return texts;
}

// A response from the port itself, its header checked; nothing for anything else.
std::optional<TDatagram> Response(std::span<const std::uint8_t> packet, const TLinkFacts& link,
                                  const THardwareAddress& frameSource)
{
    const auto datagram = ReadDatagram(packet, link);
    // Responses come from the port itself; one from any other is no multicast DNS response.
    if (!datagram || datagram->DestinationPort != MdnsPort || datagram->SourcePort != MdnsPort ||
        !UsableNeighbourMAC(frameSource) || datagram->Payload.size() < HeaderSize)
        return std::nullopt;
    const std::uint16_t flags = Be16(datagram->Payload, 2);
    if ((flags & ResponseFlag) == 0 || (flags & (OpcodeBits | RcodeBits)) != 0)
        return std::nullopt;
    return datagram;
}

// One resource record: its owner, type, and data, which ends where the record does.
struct TRecord {
    TDnsName Owner;
    std::uint16_t Type = 0;
    std::size_t DataAt = 0;
    std::span<const std::uint8_t> Data;
    // The message up to the record's end, for names within its data.
    std::span<const std::uint8_t> Upto;
};

// Hands every record of the message to take; false for a malformed message, which then names nothing.
template <class TTake>
bool ForEachRecord(std::span<const std::uint8_t> message, TTake&& take)
{
    std::size_t at = HeaderSize;
    for (std::uint16_t question = Be16(message, 4); question > 0; --question) {
        if (!ReadDnsName(message, at, at) || at + 4 > message.size())
            return false;
        at += 4;
    }
    const std::size_t records =
        static_cast<std::size_t>(Be16(message, 6)) + Be16(message, 8) + static_cast<std::size_t>(Be16(message, 10));
    for (std::size_t record = 0; record < records; ++record) {
        auto owner = ReadDnsName(message, at, at);
        if (!owner || at + 10 > message.size())
            return false;
        const std::uint16_t type = Be16(message, at);
        const std::size_t length = Be16(message, at + 8);
        const std::size_t dataAt = at + 10;
        if (dataAt + length > message.size())
            return false;
        at = dataAt + length;
        take(TRecord{*owner, type, dataAt, message.subspan(dataAt, length), message.first(at)});
    }
    return true;
}

}  // namespace

// A sleep proxy answers for a sleeping device from its own hardware address with the device's
// address records; their address is not the proxy's, so they name nobody here.
std::optional<TSelfName> ParseMdnsFrame(std::span<const std::uint8_t> packet, const TLinkFacts& link,
                                        const THardwareAddress& frameSource)
{
    const auto datagram = Response(packet, link, frameSource);
    if (!datagram)
        return std::nullopt;
    EEvidence best = EEvidence::None;
    std::optional<TDnsName> kept;
    const bool whole = ForEachRecord(datagram->Payload, [&](const TRecord& record) {
        std::optional<TDnsName> named;
        EEvidence evidence = EEvidence::None;
        std::size_t unused = 0;
        if (record.Type == TypeA && record.Data.size() == 4 && IPv4At(record.Data, 0) == datagram->Source) {
            named = record.Owner;
            evidence = EEvidence::Address;
        } else if (record.Type == TypePtr && ReverseNameOf(record.Owner, datagram->Source)) {
            named = ReadDnsName(record.Upto, record.DataAt, unused);
            evidence = EEvidence::Reverse;
        } else if (record.Type == TypeSrv && record.Data.size() > SrvTargetAt) {
            named = ReadDnsName(record.Upto, record.DataAt + SrvTargetAt, unused);
            evidence = EEvidence::Service;
        }
        if (named && evidence > best && LocalHostName(*named) && !CleanName(named->Label(0)).empty()) {
            best = evidence;
            kept = named;
        }
    });
    if (!whole || !kept)
        return std::nullopt;
    return TSelfName{frameSource, ENameSource::MDNS, CleanName(kept->Label(0)), link.InterfaceIndex};
}

std::vector<TSignal> ParseMdnsSignals(std::span<const std::uint8_t> packet, const TLinkFacts& link,
                                      const THardwareAddress& frameSource)
{
    std::vector<TSignal> signals;
    const auto datagram = Response(packet, link, frameSource);
    if (!datagram)
        return signals;
    const auto add = [&](ESignal kind, std::string value) {
        if (value.empty() || signals.size() >= MaxSignalsPerMessage)
            return;
        const TSignal signal{kind, std::move(value)};
        if (std::ranges::find(signals, signal) == signals.end())
            signals.push_back(signal);
    };
    const bool whole = ForEachRecord(datagram->Payload, [&](const TRecord& record) {
        std::size_t unused = 0;
        if (record.Type == TypePtr && ServiceEnumeration(record.Owner)) {
            if (const auto target = ReadDnsName(record.Upto, record.DataAt, unused))
                add(ESignal::MdnsService, ServiceType(*target));
        } else if (record.Type == TypePtr) {
            // "_ipp._tcp.local" pointing at an instance of it.
            add(ESignal::MdnsService, ServiceType(record.Owner));
        } else if (record.Type == TypeTxt && record.Owner.LabelCount() >= 4) {
            for (std::string model : ModelTexts(record.Data))
                add(ESignal::MdnsModel, std::move(model));
        }
    });
    if (!whole)
        signals.clear();
    return signals;
}

}  // namespace brellion::listen
