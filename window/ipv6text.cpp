/*
 * Puts a stored IPv6 address into words: IPv6Line joins the address and its local time with the
 * two kind texts, all translated in one context.
 */
#include "ipv6text.h"

#include <QCoreApplication>

#include "ipv6.h"
#include "presencetext.h"

namespace brellion {

QString IPv6ScopeText(EIPv6Scope scope)
{
    switch (scope) {
    case EIPv6Scope::LinkLocal:
        return QCoreApplication::translate("brellion::IPv6", "link-local");
    case EIPv6Scope::UniqueLocal:
        return QCoreApplication::translate("brellion::IPv6", "unique local");
    // Global leaves the switch for the return below it, which also gives a value outside the
    // enumeration a text.
    case EIPv6Scope::Global:
        break;
    }
    return QCoreApplication::translate("brellion::IPv6", "global");
}

QString IPv6IdentifierText(EInterfaceID identifier)
{
    switch (identifier) {
    case EInterfaceID::HardwareDerived:
        return QCoreApplication::translate("brellion::IPv6", "from the hardware address");
    case EInterfaceID::Temporary:
        return QCoreApplication::translate("brellion::IPv6", "temporary");
    case EInterfaceID::Other:
        break;
    }
    return QCoreApplication::translate("brellion::IPv6", "other");
}

QString IPv6Line(const TStoredAddress6& address)
{
    // One arg call with four values fills the places in a single pass, so a percent sign inside a
    // value is not taken for a later place.
    return QCoreApplication::translate("brellion::IPv6", "%1  %2, %3, first seen %4")
        .arg(QString::fromStdString(FormatIPv6(address.IP)), IPv6ScopeText(address.Scope),
             IPv6IdentifierText(address.Identifier), LocalTimeText(address.FirstSeen));
}

}  // namespace brellion
