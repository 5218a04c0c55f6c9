#pragma once

#include <QFlags>

namespace brellion {

// What a piece of news changed about the devices; the watch tells them together, once per change.
enum class EDeviceChange : unsigned {
    Names = 1,
    AutoNames = 2,
    Links = 4,
    Presence = 8,
    IPv6 = 16,
    // Some devices had no IPv6 address before.
    NewIPv6Devices = 32,
    Makers = 64,
    // The device store took a write, so its outbox has rows to send.
    Stored = 128,
    // The kind the user chose for a device.
    Kinds = 256,
    // A device was forgotten, or one forgotten was seen again.
    Forgotten = 512,
    // What devices said of what they are.
    Signals = 1024,
};
Q_DECLARE_FLAGS(TDeviceChanges, EDeviceChange)
Q_DECLARE_OPERATORS_FOR_FLAGS(TDeviceChanges)

}  // namespace brellion
