#pragma once

#include <QString>

#include "ipv6kind.h"
#include "storerecords.h"

namespace brellion {

// "link-local", "unique local" or "global", in the user's language.
QString IPv6ScopeText(EIPv6Scope scope);
// "from the hardware address", "other" or "temporary", in the user's language.
QString IPv6IdentifierText(EInterfaceID identifier);
// A line of the IP list's IPv6 part: the address, its kinds and when it was first seen.
QString IPv6Line(const TStoredAddress6& address);

}  // namespace brellion
