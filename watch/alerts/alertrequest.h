#pragma once

#include <string>
#include <string_view>

#include "alertsender.h"
#include "alerttarget.h"
#include "alerttext.h"

namespace brellion {

// The request that hands the alert to the channel's service, its secret only in the header or the
// path the service expects; authority is the certificate TLS trusts, else the system's store.
TAlertRequest AlertRequest(const TAlertTarget& target, const TAlertSecrets& secrets, const TAlert& alert,
                           std::string_view authority = {});

}  // namespace brellion
