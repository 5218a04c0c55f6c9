#include "sightingsource.h"

#include <QSignalSpy>
#include <QTest>

#include "macaddress.h"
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
};

void TSightingSourceTest::tellsEveryPairHeard_data()
{
    QTest::addColumn<QByteArray>("lines");
    // Each pair heard as "ip mac".
    QTest::addColumn<QStringList>("heard");
    // A check follows once the listener wrote a new pair into its file, not at the pair's line.
    QTest::addColumn<bool>("newSighting");
    // The frames told as dropped, the last count, or 0 for no Dropped signal.
    QTest::addColumn<quint64>("dropped");
    QTest::newRow("new") << QByteArray("new 198.51.100.3 02-00-5e-00-00-03\n")
                         << QStringList{"198.51.100.3 02-00-5e-00-00-03"} << false << quint64{0};
    QTest::newRow("new, then listed") << QByteArray("new 198.51.100.3 02-00-5e-00-00-03\nlisted 1\n")
                                      << QStringList{"198.51.100.3 02-00-5e-00-00-03"} << true << quint64{0};
    QTest::newRow("seen") << QByteArray("seen 203.0.113.254 fe-dc-ba-98-76-54\n")
                          << QStringList{"203.0.113.254 fe-dc-ba-98-76-54"} << false << quint64{0};
    QTest::newRow("in order") << QByteArray(
                                     "seen 198.51.100.1 02-00-00-00-00-01\nignored 4\n"
                                     "new 198.51.100.2 02-00-00-00-00-02\nseen 198.51.100.1 02:00:00:00:00:01\n"
                                     "listed 2\n")
                              << QStringList{"198.51.100.1 02-00-00-00-00-01", "198.51.100.2 02-00-00-00-00-02",
                                             "198.51.100.1 02-00-00-00-00-01"}
                              << true << quint64{0};
    QTest::newRow("dropped") << QByteArray("dropped 255\nseen 198.51.100.1 02-00-00-00-00-01\ndropped 1745\n")
                             << QStringList{"198.51.100.1 02-00-00-00-00-01"} << false << quint64{1745};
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
                                       << QStringList{"198.51.100.7 02-00-00-00-00-07"} << false << quint64{0};
}

void TSightingSourceTest::tellsEveryPairHeard()
{
    QFETCH(QByteArray, lines);
    QFETCH(QStringList, heard);
    QFETCH(bool, newSighting);
    QFETCH(quint64, dropped);
    // The last line shows that every one before it was read.
    WriteText("listener-lines", (lines + "ignored 9\n").toStdString());
    TSightingSource source;
    QSignalSpy heardSpy(&source, &TSightingSource::Heard);
    QSignalSpy newSpy(&source, &TSightingSource::NewSighting);
    QSignalSpy ignoredSpy(&source, &TSightingSource::Ignored);
    QSignalSpy unavailableSpy(&source, &TSightingSource::Unavailable);
    QSignalSpy droppedSpy(&source, &TSightingSource::Dropped);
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
    QCOMPARE(droppedSpy.isEmpty() ? quint64{0} : droppedSpy.last().at(0).toULongLong(), dropped);
    QCOMPARE(source.DroppedFrames(), dropped);
}

QTEST_GUILESS_MAIN(TSightingSourceTest)
#include "sightingsource_test.moc"
