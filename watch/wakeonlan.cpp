#include "wakeonlan.h"

#include <QCoreApplication>
#include <QNetworkInterface>
#include <QUdpSocket>

namespace brellion {

QByteArray MagicPacket(std::uint64_t mac)
{
    QByteArray address(6, '\0');
    for (int i = 0; i < 6; ++i)
        address[i] = static_cast<char>((mac >> (8 * (5 - i))) & 0xff);
    QByteArray packet(6, static_cast<char>(0xff));
    for (int i = 0; i < 16; ++i)
        packet += address;
    return packet;
}

QHostAddress SegmentBroadcast(const QHostAddress& ip)
{
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces())
        for (const QNetworkAddressEntry& entry : interface.addressEntries())
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && !entry.broadcast().isNull() &&
                ip.isInSubnet(entry.ip(), entry.prefixLength()))
                return entry.broadcast();
    return QHostAddress::Broadcast;
}

QString SendWake(std::uint64_t mac, const QHostAddress& to)
{
    QUdpSocket socket;
    const QByteArray packet = MagicPacket(mac);
    for (const quint16 port : WakePorts)
        if (socket.writeDatagram(packet, to, port) != packet.size())
            return QCoreApplication::translate("brellion::TWake", "The wake-up packet could not be sent to %1: %2")
                .arg(to.toString(), socket.errorString());
    return {};
}

}  // namespace brellion
