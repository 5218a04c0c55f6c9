#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace brellion {

// What a device is, one of a fixed vocabulary; the order is the store's and never changes.
enum class EKind : unsigned char {
    Unknown,
    Phone,
    Tablet,
    Computer,
    Laptop,
    Server,
    Printer,
    Tv,
    MediaPlayer,
    Speaker,
    GameConsole,
    Camera,
    SmartHome,
    Network,
    Storage,
    VirtualMachine,
    Wearable,
};

inline constexpr int KindCount = static_cast<int>(EKind::Wearable) + 1;

// Kinds that stand for the same sort of device: a phone that turns out a tablet is no news, a
// printer that now looks like a computer is.
enum class EKindClass : unsigned char {
    None,
    Mobile,
    Computer,
    Printer,
    Media,
    Console,
    Camera,
    SmartHome,
    Network,
    Storage,
};

inline constexpr std::size_t KindClassCount = static_cast<std::size_t>(EKindClass::Storage) + 1;

// The kind's word in the rules file, the store, `--devices` and MQTT: "phone", "media-player", ...
std::string_view KindName(EKind kind);
std::optional<EKind> KindFromName(std::string_view name);
EKindClass KindClassOf(EKind kind);
// The kind a class's devices are when nothing tells which: phone, computer, media player; else its one kind.
EKind GeneralKindOf(EKindClass kindClass);

}  // namespace brellion
