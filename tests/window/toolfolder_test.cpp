#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sys/stat.h>

#include "datafile.h"
#include "datetime.h"
#include "devicestore.h"
#include "export.h"
#include "instancelock.h"
#include "instanceserver.h"
#include "macaddress.h"
#include "openedstore.h"
#include "testkit.h"
#include "windowtestsupport.h"

using namespace brellion;

namespace {

struct TRun {
    int Exit = -1;
    QString Out;
    QString Err;
};

// A history of one address in the folder.
void SaveHistoryIn(const QString& folder, const std::string& mac)
{
    QDir().mkpath(folder);
    TMACList history;
    history.Add(mac, {IPText("198.51.100.7   "), EncodeDateTime({2026, 12, 14, 10, 0, 5, 0})});
    TDataFile((QFile::encodeName(folder) + "/data.qtx").toStdString()).SaveData(history);
}

}  // namespace

// Which folder `brellion --devices`, `--export` and `--import-names` work on: the current one when it
// holds Brellion's files, else the data folder the launcher uses, or the one --folder names.
class TToolFolderTest final : public QObject, protected TWindowFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void picksTheFolder_data();
    void picksTheFolder();
    void filesNamedAreWhereTheCommandWasGiven();
    void runningProgramGivesItsLiveTable();

private:
    // Runs the real program in the folder with the data folder's variables set (an empty one unset),
    // while this test's event loop keeps turning, so a program of the test can answer it.
    TRun Run(const QStringList& arguments, const QString& folder, const QString& dataHome) const;

    std::unique_ptr<QTemporaryDir> root_;
    std::unique_ptr<QTemporaryDir> runtime_;
};

void TToolFolderTest::init()
{
    // The sockets go to a runtime folder of the test's own, which the programs it starts inherit.
    runtime_ = std::make_unique<QTemporaryDir>();
    ::chmod(QFile::encodeName(runtime_->path()).constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_->path()));
    root_ = std::make_unique<QTemporaryDir>();
    MakeFolder();
}

void TToolFolderTest::cleanup()
{
    RemoveFolder();
    root_.reset();
    runtime_.reset();
}

TRun TToolFolderTest::Run(const QStringList& arguments, const QString& folder, const QString& dataHome) const
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), root_->filePath(QStringLiteral("home")));
    if (dataHome.isEmpty())
        environment.remove(QStringLiteral("XDG_DATA_HOME"));
    else
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.remove(QStringLiteral("LANGUAGE"));
    environment.remove(QStringLiteral("LC_ALL"));
    program.setProcessEnvironment(environment);
    program.setProgram(QStringLiteral(BRELLION_PROGRAM));
    program.setArguments(arguments);
    program.setWorkingDirectory(folder);
    QSignalSpy finished(&program, &QProcess::finished);
    program.start();
    if (!finished.wait(30000)) {
        program.kill();
        program.waitForFinished();
        return {};
    }
    return {program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1,
            QString::fromUtf8(program.readAllStandardOutput()), QString::fromUtf8(program.readAllStandardError())};
}

void TToolFolderTest::picksTheFolder_data()
{
    // The current folder ("here") holds what the row says; the data folder under $XDG_DATA_HOME a
    // history of ...02, the one under ~/.local/share of ...03, the folder "named" of ...04.
    QTest::addColumn<QString>("here");
    QTest::addColumn<QString>("dataHome");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QString>("error");
    const QStringList devices{"--devices"};
    QTest::newRow("a history here") << "history"
                                    << "data" << devices << 0 << "02-00-00-00-00-01"
                                    << "";
    QTest::newRow("nothing here: the data folder") << ""
                                                   << "data" << devices << 0 << "02-00-00-00-00-02"
                                                   << "";
    QTest::newRow("the data folder's export") << ""
                                              << "data" << QStringList{"--export", "-"} << 0 << "02-00-00-00-00-02"
                                              << "";
    QTest::newRow("the data folder's JSON") << ""
                                            << "data" << QStringList{"--devices", "--json"} << 0 << "02-00-00-00-00-02"
                                            << "";
    QTest::newRow("a relative XDG_DATA_HOME is passed over") << ""
                                                             << "relative" << devices << 0 << "02-00-00-00-00-03"
                                                             << "";
    QTest::newRow("no XDG_DATA_HOME") << ""
                                      << "" << devices << 0 << "02-00-00-00-00-03"
                                      << "";
    QTest::newRow("--folder names one outright")
        << "history"
        << "data" << QStringList{"--devices", "--folder", "named"} << 0 << "02-00-00-00-00-04"
        << "";
    // Where a program keeps its files, the tools read them, even with no history yet.
    QTest::newRow("only a store here") << "store"
                                       << "data" << devices << 0 << ""
                                       << "here holds no history (data.qtx)";
    QTest::newRow("only a names file here") << "names"
                                            << "data" << QStringList{"--export", "-"} << 0 << ""
                                            << "here holds no history (data.qtx)";
    QTest::newRow("a running program's lock here") << "lock"
                                                   << "data" << devices << 0 << ""
                                                   << "here holds no history (data.qtx)";
    QTest::newRow("an empty data folder") << ""
                                          << "empty" << devices << 0 << ""
                                          << "empty/brellion holds no history (data.qtx)";
    QTest::newRow("--folder to a missing folder")
        << "history"
        << "data" << QStringList{"--devices", "--folder", "missing"} << 1 << ""
        << "missing is no folder";
    QTest::newRow("--folder without a tool") << "history"
                                             << "data" << QStringList{"--folder", "named"} << 2 << ""
                                             << "--folder goes with --devices, --export or --import-names";
}

void TToolFolderTest::picksTheFolder()
{
    QFETCH(QString, here);
    QFETCH(QString, dataHome);
    QFETCH(QStringList, arguments);
    QFETCH(int, exit);
    QFETCH(QString, listed);
    QFETCH(QString, error);
    const QString root = root_->path();
    const QString folder = root + QStringLiteral("/here");
    QDir().mkpath(folder);
    SaveHistoryIn(root + QStringLiteral("/data/brellion"), "02-00-00-00-00-02");
    SaveHistoryIn(root + QStringLiteral("/home/.local/share/brellion"), "02-00-00-00-00-03");
    SaveHistoryIn(root + QStringLiteral("/here/named"), "02-00-00-00-00-04");
    std::unique_ptr<TInstanceLock> lock;
    if (here == u"history")
        SaveHistoryIn(folder, "02-00-00-00-00-01");
    else if (here == u"store")
        TDeviceStore((QFile::encodeName(folder) + "/brellion.sqlite").toStdString());
    else if (here == u"names")
        WriteFile((QFile::encodeName(folder) + "/names.csv").toStdString(), "mac,name\r\n02-00-00-00-00-09,TV\r\n");
    else if (here == u"lock") {
        lock = std::make_unique<TInstanceLock>(QFile::encodeName(folder).toStdString());
        QVERIFY(lock->TryLock());
    }
    const QString home = dataHome == u"relative" ? QStringLiteral("data")
                         : dataHome.isEmpty()    ? QString()
                                                 : root + u'/' + dataHome;

    const TRun run = Run(arguments, folder, home);
    QVERIFY2(run.Exit == exit, qPrintable(run.Err));
    QVERIFY2(run.Err.contains(error), qPrintable(run.Err));
    if (error.isEmpty())
        QCOMPARE(run.Err, QString());
    for (const QString mac : {"02-00-00-00-00-01", "02-00-00-00-00-02", "02-00-00-00-00-03", "02-00-00-00-00-04"})
        QVERIFY2(run.Out.contains(mac) == (mac == listed), qPrintable(run.Out));
}

void TToolFolderTest::filesNamedAreWhereTheCommandWasGiven()
{
    const QString root = root_->path();
    const QString data = root + QStringLiteral("/data");
    SaveHistoryIn(data + QStringLiteral("/brellion"), "02-00-00-00-00-02");
    const QString elsewhere = root + QStringLiteral("/elsewhere");
    QDir().mkpath(elsewhere);
    WriteFile((QFile::encodeName(elsewhere) + "/list.csv").toStdString(), "mac,name\r\n02-00-00-00-00-02,Printer\r\n");

    const TRun imported = Run({"--import-names", "list.csv"}, elsewhere, data);
    QVERIFY2(imported.Exit == 0, qPrintable(imported.Err));
    QVERIFY2(imported.Out.contains(u"Names imported from list.csv"), qPrintable(imported.Out));
    const TRun exported = Run({"--export", "out.csv"}, elsewhere, data);
    QVERIFY2(exported.Exit == 0, qPrintable(exported.Err));
    // The names went into the data folder's store, the export came back to where it was asked for.
    QVERIFY(QFileInfo::exists(data + QStringLiteral("/brellion/brellion.sqlite")));
    QVERIFY(!QFileInfo::exists(data + QStringLiteral("/brellion/out.csv")));
    const std::string csv = ReadFile((QFile::encodeName(elsewhere) + "/out.csv").toStdString());
    QVERIFY2(csv.find("02-00-00-00-00-02,private address,Printer,no,198.51.100.7") != std::string::npos, csv.c_str());
    QCOMPARE(QDir(elsewhere).entryList(QDir::Files | QDir::Hidden, QDir::Name), (QStringList{"list.csv", "out.csv"}));
}

// Beside a running program, --devices gives the program's own table: the store's times lag it by up
// to a flush.
void TToolFolderTest::runningProgramGivesItsLiveTable()
{
    WriteText("listing.txt", Row("198.51.100.1", "02-00-00-00-00-01"));
    TInstanceLock lock(".");
    QVERIFY(lock.TryLock());
    Start();
    desktop_->Server().Listen();
    // The first sighting is stored with the device's new state; the next one, a second later, is not yet.
    QTest::qWait(1100);
    CheckNow();
    const TUnixTime live = watch_->Presence().LastSeen(0x020000000001);
    const TUnixTime stored = ReadStoreContents(TDeviceStore(DeviceStoreFileName, TDeviceStore::EAccess::Read))
                                 .Presence.LastSeen(0x020000000001);
    QVERIFY2(stored > 0 && stored < live, qPrintable(QStringLiteral("stored %1, live %2").arg(stored).arg(live)));

    const TRun here = Run({"--devices", "--json", "--folder", Folder()}, root_->path(), QString());
    QVERIFY2(here.Exit == 0, qPrintable(here.Err));
    const QJsonArray rows = QJsonDocument::fromJson(here.Out.toUtf8()).array();
    QCOMPARE(rows.size(), 1);
    const QJsonObject row = rows.first().toObject();
    QCOMPARE(row.value("mac").toString(), QStringLiteral("02-00-00-00-00-01"));
    QCOMPARE(row.value("state").toString(), QStringLiteral("here"));
    QCOMPARE(row.value("ipv4").toString(), QStringLiteral("198.51.100.1"));
    QCOMPARE(row.value("last_seen").toString(), QString::fromStdString(ISOUTCTime(live)));
}

QTEST_MAIN(TToolFolderTest)
#include "toolfolder_test.moc"
