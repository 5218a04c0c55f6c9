#include "collector.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <future>
#include <memory>

#include "datafile.h"
#include "instancelock.h"
#include "instanceserver.h"
#include "testfolder.h"
#include "watch.h"

using namespace brellion;

namespace {

constexpr int CheckWait = 10000;

// The tests' own network has no resolver to ask.
TStartSettings Settings()
{
    TStartSettings settings;
    settings.LookUpNames = false;
    return settings;
}

}  // namespace

// The start-up without a window: what it holds while it runs, and that it lets go of all of it.
class TCollectorTest final : public QObject, protected TTestFolder {
    Q_OBJECT

private slots:
    void init() { MakeFolder(); }
    void cleanup() { RemoveFolder(); }

    void keepsTheFolderWhileItRunsAndLetsGoOfAll();
};

void TCollectorTest::keepsTheFolderWhileItRunsAndLetsGoOfAll()
{
    WriteText("listing.txt", ListingRow("198.51.100.7", "02-00-5e-10-00-07") + "\n");
    auto collector = std::make_unique<TCollector>(Folder(), Settings());
    QVERIFY(collector->Lock());
    QVERIFY2(!TCollector(Folder(), Settings()).Lock(), "a second collector finds the folder kept");
    collector->Listen();
    QSignalSpy finished(&collector->Watch(), &TWatch::CheckFinished);
    collector->Start();
    QVERIFY(collector->Services() != nullptr);
    QVERIFY(finished.wait(CheckWait));
    // Asked from a thread of its own, as the answer comes from this one's loop.
    auto asked = std::async(std::launch::async,
                            [folder = Folder()] { return SendToInstance(folder, QStringLiteral("show"), 5000); });
    QTRY_VERIFY(asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
    const auto answer = asked.get();
    QVERIFY(answer.has_value());
    // Without a window on top it answers, but has nothing to show.
    QVERIFY2(answer->back().startsWith("error ") && answer->back().contains("without a display"),
             qPrintable(answer->back()));

    collector->Stop();
    collector.reset();
    QVERIFY(!SendToInstance(Folder(), QStringLiteral("show"), 1000).has_value());
    TInstanceLock lock(QFile::encodeName(Folder()).toStdString());
    QVERIFY(lock.TryLock());
    TMACList saved;
    TDataFile().ReadData(saved);
    QCOMPARE(saved.Count(), std::size_t{1});
}

QTEST_GUILESS_MAIN(TCollectorTest)
#include "collector_test.moc"
