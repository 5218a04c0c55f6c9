#include "wakeonlan.h"

#include <QNetworkDatagram>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QUdpSocket>
#include <memory>
#include <vector>

using namespace brellion;

namespace {

constexpr std::uint64_t Sleeper = 0x0a1b2c3d4e5f;

// Runs ip with the arguments in the test's own network namespace; false when it failed, as for a user
// without the right to add links.
bool Ip(const QStringList& arguments)
{
    QString program = QStandardPaths::findExecutable(QStringLiteral("ip"));
    if (program.isEmpty())
        program = QStandardPaths::findExecutable(QStringLiteral("ip"), {"/usr/sbin", "/sbin"});
    QProcess ip;
    ip.start(program, arguments);
    return ip.waitForFinished(5000) && ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
}

}  // namespace

class TWakeOnLanTest final : public QObject {
    Q_OBJECT

private slots:
    void packetHoldsTheAddressSixteenTimes();
    void packetReachesBothPorts();
    void broadcastIsTheSegmentsOfTheIP_data();
    void broadcastIsTheSegmentsOfTheIP();
    void cleanupTestCase() { Ip({"link", "del", "wake0"}); }
};

void TWakeOnLanTest::packetHoldsTheAddressSixteenTimes()
{
    const QByteArray packet = MagicPacket(Sleeper);
    QCOMPARE(packet.size(), 102);
    QCOMPARE(packet.left(6), QByteArray(6, '\xff'));
    for (int i = 0; i < 16; ++i)
        QCOMPARE(packet.mid(6 + 6 * i, 6), QByteArray::fromHex("0a1b2c3d4e5f"));
}

void TWakeOnLanTest::packetReachesBothPorts()
{
    std::vector<std::unique_ptr<QUdpSocket>> listeners;
    for (const quint16 port : WakePorts) {
        auto& listener = listeners.emplace_back(std::make_unique<QUdpSocket>());
        if (!listener->bind(QHostAddress::LocalHost, port))
            QSKIP("the wake ports below 1024 need root in the test's namespace");
    }
    QCOMPARE(SendWake(Sleeper, QHostAddress::LocalHost), QString());
    for (auto& listener : listeners) {
        QTRY_VERIFY(listener->hasPendingDatagrams());
        QCOMPARE(listener->receiveDatagram().data(), MagicPacket(Sleeper));
    }
}

void TWakeOnLanTest::broadcastIsTheSegmentsOfTheIP_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("broadcast");
    QTest::newRow("on the segment") << "198.51.100.77"
                                    << "198.51.100.127";
    QTest::newRow("its first address") << "198.51.100.1"
                                       << "198.51.100.127";
    QTest::newRow("the next segment") << "198.51.100.200"
                                      << "255.255.255.255";
    QTest::newRow("another network") << "203.0.113.5"
                                     << "255.255.255.255";
}

void TWakeOnLanTest::broadcastIsTheSegmentsOfTheIP()
{
    QFETCH(QString, ip);
    QFETCH(QString, broadcast);
    if (!Ip({"link", "show", "wake0"}) && !(Ip({"link", "add", "wake0", "type", "veth", "peer", "name", "wake1"}) &&
                                            Ip({"addr", "add", "198.51.100.1/25", "broadcast", "+", "dev", "wake0"}) &&
                                            Ip({"link", "set", "wake0", "up"})))
        QSKIP("a link of its own needs root in the test's namespace");
    QCOMPARE(SegmentBroadcast(QHostAddress(ip)).toString(), broadcast);
}

QTEST_GUILESS_MAIN(TWakeOnLanTest)
#include "wakeonlan_test.moc"
