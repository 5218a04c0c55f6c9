#include "storerecords.h"

namespace brellion {

std::string_view EventKindText(EEventKind kind)
{
    switch (kind) {
    case EEventKind::NewDevice:
        return "new_device";
    case EEventKind::IPChange:
        return "ip_change";
    case EEventKind::Gone:
        return "gone";
    case EEventKind::Back:
        return "back";
    case EEventKind::GatewayChanged:
        return "gateway_changed";
    case EEventKind::Conflict:
        return "conflict";
    case EEventKind::Flood:
        return "flood";
    case EEventKind::KindChanged:
        return "kind_changed";
    case EEventKind::NewRouter:
        return "new_router";
    }
    return "unknown";
}

}  // namespace brellion
