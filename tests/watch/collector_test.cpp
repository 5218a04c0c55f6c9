#include "collector.h"

#include <QDir>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <chrono>
#include <future>
#include <memory>

#include "datafile.h"
#include "instancelock.h"
#include "instanceserver.h"
#include "testfolder.h"
#include "watch.h"
#include "webservice.h"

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
    void startsTheWebServerOnlyWhenAskedAndKeepsWhyNot();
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

// Off unless asked; a port another holds is told, and the collector runs on without the server.
void TCollectorTest::startsTheWebServerOnlyWhenAskedAndKeepsWhyNot()
{
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
    const std::vector<std::pair<std::optional<TWebListen>, QString>> cases{
        {std::nullopt, {}},
        {TWebListen{"127.0.0.1", taken.serverPort(), false},
         QStringLiteral("The web server cannot listen on 127.0.0.1 port %1: ").arg(taken.serverPort())},
        {TWebListen{"127.0.0.1", 0, false}, {}},
    };
    for (const auto& [listen, problem] : cases) {
        TStartSettings settings = Settings();
        settings.Web.Listen = listen;
        TCollector collector(Folder(), settings);
        QVERIFY(collector.Lock());
        collector.Start();
        QVERIFY2(collector.WebProblem().startsWith(problem) && collector.WebProblem().isEmpty() == problem.isEmpty(),
                 qPrintable(collector.WebProblem()));
        QCOMPARE(collector.Web() != nullptr, listen && problem.isEmpty());
        if (collector.Web() != nullptr)
            QVERIFY(collector.Web()->Port() > 0);
        collector.Stop();
    }
}

QTEST_GUILESS_MAIN(TCollectorTest)
#include "collector_test.moc"
