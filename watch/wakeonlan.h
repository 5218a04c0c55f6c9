#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <cstdint>

namespace brellion {

// The ports a Wake-on-LAN magic packet goes to: the discard port and echo, which cards listen on.
inline constexpr quint16 WakePorts[] = {9, 7};

// Six bytes of 0xff, then the hardware address sixteen times.
QByteArray MagicPacket(std::uint64_t mac);

// The broadcast address of the local network the IPv4 is on, or the limited broadcast
// 255.255.255.255 when it is on none of this machine's.
QHostAddress SegmentBroadcast(const QHostAddress& ip);

// Sends the device's magic packet to each of WakePorts at the address, which needs no privilege;
// empty when it went, else why not.
QString SendWake(std::uint64_t mac, const QHostAddress& to);

}  // namespace brellion
