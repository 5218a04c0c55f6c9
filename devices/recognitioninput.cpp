#include "recognitioninput.h"

#include <algorithm>

#include "ipv6kind.h"
#include "macaddress.h"

namespace brellion {

TRecognitionInput RecognitionInputOf(std::uint64_t mac, const TMakerTable* makers, const TNeighbours6& neighbours,
                                     const TAutoNames& autoNames, const TSignalBook& heard)
{
    TRecognitionInput input;
    input.Signals = heard.Of(mac);
    input.MacKind = MacKindOf(mac);
    if (makers != nullptr && input.MacKind.empty())
        input.Maker = makers->Lookup(FormatMAC(mac));
    for (const TStoredAddress6& address : neighbours.Of(mac)) {
        std::string kind = InterfaceIDName(address.Identifier);
        if (std::ranges::find(input.IPv6Kinds, kind) == input.IPv6Kinds.end())
            input.IPv6Kinds.push_back(std::move(kind));
    }
    if (const THeardName* name = autoNames.Best(mac))
        input.HostName = name->Name;
    return input;
}

TRecognitionLookup RecognitionLookup(const TRecognizer& recognizer, const TMakerTable* makers,
                                     const TNeighbours6& neighbours, const TAutoNames& autoNames,
                                     const TSignalBook& heard, const std::unordered_map<std::uint64_t, EKind>& chosen)
{
    return [&recognizer, makers, &neighbours, &autoNames, &heard, &chosen](std::uint64_t mac) {
        const auto found = chosen.find(mac);
        return WithChosenKind(recognizer.Recognise(RecognitionInputOf(mac, makers, neighbours, autoNames, heard)),
                              found != chosen.end() ? found->second : EKind::Unknown);
    };
}

}  // namespace brellion
