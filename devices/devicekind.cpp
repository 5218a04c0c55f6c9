#include "devicekind.h"

#include <array>

namespace brellion {

namespace {

struct TKindEntry {
    std::string_view Name;
    EKindClass Class;
};

constexpr std::array<TKindEntry, KindCount> Kinds{{
    {"unknown", EKindClass::None},
    {"phone", EKindClass::Mobile},
    {"tablet", EKindClass::Mobile},
    {"computer", EKindClass::Computer},
    {"laptop", EKindClass::Computer},
    {"server", EKindClass::Computer},
    {"printer", EKindClass::Printer},
    {"tv", EKindClass::Media},
    {"media-player", EKindClass::Media},
    {"speaker", EKindClass::Media},
    {"game-console", EKindClass::Console},
    {"camera", EKindClass::Camera},
    {"smart-home", EKindClass::SmartHome},
    {"network", EKindClass::Network},
    {"storage", EKindClass::Storage},
    {"virtual-machine", EKindClass::Computer},
    {"wearable", EKindClass::Mobile},
}};

}  // namespace

std::string_view KindName(EKind kind)
{
    return Kinds.at(static_cast<std::size_t>(kind)).Name;
}

std::optional<EKind> KindFromName(std::string_view name)
{
    for (std::size_t i = 0; i < Kinds.size(); ++i)
        if (Kinds[i].Name == name)
            return static_cast<EKind>(i);
    return std::nullopt;
}

EKindClass KindClassOf(EKind kind)
{
    return Kinds.at(static_cast<std::size_t>(kind)).Class;
}

EKind GeneralKindOf(EKindClass kindClass)
{
    switch (kindClass) {
    case EKindClass::Mobile:
        return EKind::Phone;
    case EKindClass::Computer:
        return EKind::Computer;
    case EKindClass::Media:
        return EKind::MediaPlayer;
    default:
        for (std::size_t i = 1; i < Kinds.size(); ++i)
            if (Kinds[i].Class == kindClass)
                return static_cast<EKind>(i);
        return EKind::Unknown;
    }
}

}  // namespace brellion
