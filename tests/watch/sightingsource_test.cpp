#include <QSignalSpy>
#include <QTest>
#include <arpa/inet.h>

#include "macaddress.h"
#include "sightingsource.h"
#include "testfolder.h"

using namespace brellion;

// The sighting source reading a stand-in listener's lines: the program's folder holds a script in
// place of brellion-listen that prints listener-lines from the working folder.
class TSightingSourceTest final : public QObject, protected TTestFolder {
    Q_OBJECT

private slots:
    void init() { MakeFolder(); }
    void cleanup() { RemoveFolder(); }

    void tellsEveryPairHeard_data();
    void tellsEveryPairHeard();
    void readsIPv6Lines_data();
    void readsIPv6Lines();
};

void TSightingSourceTest::tellsEveryPairHeard_data()
{
    QTest::addColumn<QByteArray>("lines");
    // Each pair heard as "ip mac".
    QTest::addColumn<QStringList>("heard");
    QTest::addColumn<bool>("newSighting");
    QTest::newRow("new") << QByteArray("new 198.51.100.3 02-00-5e-00-00-03\n")
                         << QStringList{"198.51.100.3 02-00-5e-00-00-03"} << true;
    QTest::newRow("seen") << QByteArray("seen 203.0.113.254 fe-dc-ba-98-76-54\n")
                          << QStringList{"203.0.113.254 fe-dc-ba-98-76-54"} << false;
    QTest::newRow("in order") << QByteArray(
                                     "seen 198.51.100.1 02-00-00-00-00-01\nignored 4\n"
                                     "new 198.51.100.2 02-00-00-00-00-02\nseen 198.51.100.1 02:00:00:00:00:01\n")
                              << QStringList{"198.51.100.1 02-00-00-00-00-01", "198.51.100.2 02-00-00-00-00-02",
                                             "198.51.100.1 02-00-00-00-00-01"}
                              << true;
    QTest::newRow("malformed skipped") << QByteArray(
                                              "seen 198.51.100.256 02-00-00-00-00-01\n"
                                              "seen 198.51.100 02-00-00-00-00-01\n"
                                              "seen 198.51.100.1x 02-00-00-00-00-01\n"
                                              "seen 198.51.100.1 02-00-00-00-00\n"
                                              "seen 198.51.100.1 02-00-00-00-00-0g\n"
                                              "seen 198.51.100.1\n"
                                              "seen 198.51.100.1  02-00-00-00-00-01\n"
                                              "seen 198.51.100.1 02-00-00-00-00-01 more\n"
                                              "heard 198.51.100.1 02-00-00-00-00-01\n"
                                              "seen\n"
                                              "\n"
                                              "seen 198.51.100.7 02-00-00-00-00-07\n")
                                       << QStringList{"198.51.100.7 02-00-00-00-00-07"} << false;
}

void TSightingSourceTest::tellsEveryPairHeard()
{
    QFETCH(QByteArray, lines);
    QFETCH(QStringList, heard);
    QFETCH(bool, newSighting);
    // The last line shows that every one before it was read.
    WriteText("listener-lines", (lines + "ignored 9\n").toStdString());
    TSightingSource source;
    QSignalSpy heardSpy(&source, &TSightingSource::Heard);
    QSignalSpy newSpy(&source, &TSightingSource::NewSighting);
    QSignalSpy ignoredSpy(&source, &TSightingSource::Ignored);
    QSignalSpy unavailableSpy(&source, &TSightingSource::Unavailable);
    source.Start();
    QTRY_VERIFY_WITH_TIMEOUT(!ignoredSpy.isEmpty() && ignoredSpy.last().at(0).toULongLong() == 9, 5000);
    QVERIFY(unavailableSpy.isEmpty());
    QStringList told;
    for (const QList<QVariant>& signal : heardSpy) {
        const quint32 ip = signal.at(0).value<quint32>();
        told << QStringLiteral("%1.%2.%3.%4 %5")
                    .arg(ip >> 24)
                    .arg(ip >> 16 & 0xFF)
                    .arg(ip >> 8 & 0xFF)
                    .arg(ip & 0xFF)
                    .arg(QString::fromStdString(FormatMAC(signal.at(1).value<quint64>())));
    }
    QCOMPARE(told, heard);
    QCOMPARE(!newSpy.isEmpty(), newSighting);
}

void TSightingSourceTest::readsIPv6Lines_data()
{
    QTest::addColumn<QByteArray>("line");
    // "kind ip mac" as read back, or empty for a line that is no IPv6 pair.
    QTest::addColumn<QString>("heard");
    QTest::newRow("new") << QByteArray("new6 2001:db8::b 02-00-5e-00-00-0b") << "0 2001:db8::b 02-00-5e-00-00-0b";
    QTest::newRow("seen") << QByteArray("seen6 fe80::1 02-00-5e-00-00-01") << "0 fe80::1 02-00-5e-00-00-01";
    QTest::newRow("tentative") << QByteArray("tentative6 2001:db8::c 02-00-5e-00-00-0c")
                               << "1 2001:db8::c 02-00-5e-00-00-0c";
    QTest::newRow("router") << QByteArray("router6 fe80::fe 02-00-5e-00-00-fe") << "2 fe80::fe 02-00-5e-00-00-fe";
    QTest::newRow("IPv4 in an IPv6 line") << QByteArray("new6 198.51.100.1 02-00-5e-00-00-01") << QString();
    QTest::newRow("zone") << QByteArray("new6 fe80::1%eth0 02-00-5e-00-00-01") << QString();
    QTest::newRow("bad address") << QByteArray("new6 2001:db8:::1 02-00-5e-00-00-01") << QString();
    QTest::newRow("too long") << QByteArray("new6 " + QByteArray(60, '1') + " 02-00-5e-00-00-01") << QString();
    QTest::newRow("no hardware address") << QByteArray("new6 2001:db8::1") << QString();
    QTest::newRow("bad hardware address") << QByteArray("new6 2001:db8::1 02-00-5e-00-00") << QString();
    QTest::newRow("IPv4 line") << QByteArray("new 198.51.100.1 02-00-5e-00-00-01") << QString();
}

void TSightingSourceTest::readsIPv6Lines()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, heard);
    const auto read = Heard6Line(std::string_view(line.constData(), static_cast<std::size_t>(line.size())));
    QString told;
    if (read) {
        char text[INET6_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET6, read->IP.data(), text, sizeof text);
        told = QStringLiteral("%1 %2 %3")
                   .arg(static_cast<int>(read->Kind))
                   .arg(QString::fromLatin1(text), QString::fromStdString(FormatMAC(read->MAC)));
    }
    QCOMPARE(told, heard);
}

QTEST_GUILESS_MAIN(TSightingSourceTest)
#include "sightingsource_test.moc"
