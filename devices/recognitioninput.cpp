#include "recognitioninput.h"

#include <algorithm>

#include "ipv6kind.h"
#include "macaddress.h"

namespace brellion {

TRecognitionInput RecognitionInputOf(std::uint64_t mac, const TMakerTable* makers, const TNeighbours6& neighbours,
                                     const TAutoNames& autoNames)
{
    TRecognitionInput input;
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

}  // namespace brellion
