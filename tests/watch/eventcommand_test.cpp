#include "eventcommand.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <sys/stat.h>

#include "changespy.h"
#include "macaddress.h"
#include "testfolder.h"
#include "watch.h"

using namespace brellion;
using namespace std::chrono_literals;

namespace {

constexpr int CheckWait = 10000;
// The network's name the events are told under.
const QString Site = QStringLiteral("attic");

std::string Row(const std::string& ip, const std::string& mac)
{
    return ListingRow(ip, mac) + "\n";
}

// Writes an executable shell script into the working folder and gives its full path.
QString Script(const QString& name, const std::string& body)
{
    WriteText(name, "#!/bin/sh\n" + body);
    ::chmod(name.toLocal8Bit().constData(), 0700);
    return QDir::current().absoluteFilePath(name);
}

// The lines NAME=value a command wrote with env, the BRELLION_ ones only.
std::map<QString, QString> Variables(const QString& file)
{
    QFile input(file);
    std::map<QString, QString> variables;
    if (!input.open(QIODevice::ReadOnly))
        return variables;
    for (const QString& line : QString::fromUtf8(input.readAll()).split(u'\n'))
        if (line.startsWith(u"BRELLION_"))
            variables[line.section(u'=', 0, 0)] = line.section(u'=', 1);
    return variables;
}

QStringList Lines(const QString& file)
{
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(input.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// Whether the process runs, a zombie left to an init that does not reap counting as ended.
bool Runs(const QString& pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype end = text.lastIndexOf(')');
    return end >= 0 && end + 2 < text.size() && text[end + 2] != 'Z' && text[end + 2] != 'X';
}

TStoreEvent Event(std::uint64_t mac)
{
    return {1700000000, EEventKind::NewDevice, mac, "198.51.100.9", {}};
}

}  // namespace

// The command for each event of a real watch over a real folder, with real scripts.
class TEventCommandTest final : public QObject, protected TTestFolder {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void commandIsSplitAsAShellSplitsWords_data();
    void commandIsSplitAsAShellSplitsWords();
    void eventsAreToldInTheEnvironmentWithoutAShell();
    void atMostFourRunAtOnceAndTheRestWait();
    void aFullQueueDropsTheRestAndCountsThem();
    void aFullQueueDropsFloodBornEventsFirst();
    void aCommandPastItsTimeIsEndedWithItsGroup_data();
    void aCommandPastItsTimeIsEndedWithItsGroup();
    void failuresAreToldOncePerIntervalWithTheirCount_data();
    void failuresAreToldOncePerIntervalWithTheirCount();

private:
    void Check();

    std::unique_ptr<TWatch> watch_;
};

void TEventCommandTest::init()
{
    MakeFolder();
    watch_ = std::make_unique<TWatch>();
    // Events wait for the makers' listings, so that each can name its maker.
    TChangeSpy makers(watch_.get(), EDeviceChange::Makers);
    QSignalSpy finished(watch_.get(), &TWatch::CheckFinished);
    watch_->Start();
    QVERIFY(makers.wait(CheckWait));
    QVERIFY(!finished.isEmpty() || finished.wait(CheckWait));
}

void TEventCommandTest::cleanup()
{
    watch_.reset();
    RemoveFolder();
}

void TEventCommandTest::Check()
{
    QSignalSpy finished(watch_.get(), &TWatch::CheckFinished);
    watch_->CheckNow();
    QVERIFY(finished.wait(CheckWait));
}

void TEventCommandTest::commandIsSplitAsAShellSplitsWords_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<bool>("valid");
    QTest::newRow("blanks") << " mail  -s\tnews   root " << QStringList{"mail", "-s", "news", "root"} << true;
    QTest::newRow("single quotes keep all")
        << R"(echo '$HOME "x" \n')" << QStringList{"echo", R"($HOME "x" \n)"} << true;
    QTest::newRow("double quotes") << R"(echo "a \"b\" \$c \d")" << QStringList{"echo", R"(a "b" $c \d)"} << true;
    QTest::newRow("backslash outside quotes") << R"(echo a\ b \')" << QStringList{"echo", "a b", "'"} << true;
    QTest::newRow("joined parts and empty word")
        << R"(curl -d'{"text":"'x'"}' "")" << QStringList{"curl", R"(-d{"text":"x"})", ""} << true;
    QTest::newRow("nothing") << "  " << QStringList{} << true;
    QTest::newRow("unclosed single quote") << "echo 'a" << QStringList{} << false;
    QTest::newRow("unclosed double quote") << "echo \"a" << QStringList{} << false;
    QTest::newRow("trailing backslash") << "echo \\" << QStringList{} << false;
}

void TEventCommandTest::commandIsSplitAsAShellSplitsWords()
{
    QFETCH(QString, line);
    QFETCH(QStringList, words);
    QFETCH(bool, valid);
    const auto split = SplitCommandWords(line);
    QCOMPARE(split.has_value(), valid);
    if (valid)
        QCOMPARE(*split, words);
}

void TEventCommandTest::eventsAreToldInTheEnvironmentWithoutAShell()
{
    // Each run writes its environment and its arguments to files named by its event and its IP.
    const QString script = Script("record",
                                  "env >\"env-$BRELLION_EVENT-$BRELLION_IP\"\n"
                                  "printf '%s\\n' \"$@\" >\"args-$BRELLION_EVENT-$BRELLION_IP\"\n");
    TEventCommand command(*watch_, QStringLiteral("%1 \"two words\" '$HOME;touch injected'").arg(script), Site);
    QSignalSpy failed(&command, &TEventCommand::Failed);
    WriteText("listing.txt", Row("198.51.100.7", "02-00-5e-10-00-07"));
    Check();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists("env-new_device-198.51.100.7"), 5000);
    watch_->SetDeviceName("02-00-5e-10-00-07", {"printer", "", false});
    WriteText("listing.txt", Row("198.51.100.8", "02-00-5e-10-00-07"));
    Check();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists("env-ip_change-198.51.100.8"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(command.Running(), 0u, 5000);

    const auto makers = watch_->Makers();
    const QString maker = makers ? QString::fromStdString(makers->Lookup("02-00-5e-10-00-07")) : QString();
    const QRegularExpression isoTime(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"));
    struct TCase {
        const char* File;
        std::map<QString, QString> Expected;
    };
    const TCase cases[] = {
        {"env-new_device-198.51.100.7",
         {{"BRELLION_EVENT", "new_device"},
          {"BRELLION_SITE", "attic"},
          {"BRELLION_MAC", "02-00-5e-10-00-07"},
          {"BRELLION_IP", "198.51.100.7"},
          {"BRELLION_OLD_IP", ""},
          {"BRELLION_DETAIL", ""},
          {"BRELLION_NAME", ""},
          {"BRELLION_MAKER", maker}}},
        {"env-ip_change-198.51.100.8",
         {{"BRELLION_EVENT", "ip_change"},
          {"BRELLION_SITE", "attic"},
          {"BRELLION_MAC", "02-00-5e-10-00-07"},
          {"BRELLION_IP", "198.51.100.8"},
          {"BRELLION_OLD_IP", "198.51.100.7"},
          {"BRELLION_DETAIL", "198.51.100.7"},
          {"BRELLION_NAME", "printer"},
          {"BRELLION_MAKER", maker}}},
    };
    for (const TCase& each : cases) {
        std::map<QString, QString> told = Variables(each.File);
        QVERIFY2(isoTime.match(told["BRELLION_TIME"]).hasMatch(), qPrintable(told["BRELLION_TIME"]));
        told.erase("BRELLION_TIME");
        QCOMPARE(told, each.Expected);
        QCOMPARE(Lines(QString::fromLatin1(each.File).replace("env-", "args-")),
                 QStringList({"two words", "$HOME;touch injected"}));
    }
    QVERIFY2(!QFile::exists("injected"), "the command ran through a shell");
    QCOMPARE(failed.size(), 0);
}

void TEventCommandTest::atMostFourRunAtOnceAndTheRestWait()
{
    // Each run counts the runs under way as it starts, from one folder per run.
    const QString script = Script("busy",
                                  "mkdir \"running/$$\"\nls running | wc -l >>counts\nsleep 1\n"
                                  "rmdir \"running/$$\"\necho \"$BRELLION_MAC\" >>done\n");
    QDir().mkdir("running");
    TEventCommand command(*watch_, script, Site);
    std::vector<TStoreEvent> events;
    for (std::uint64_t mac = 1; mac <= 10; ++mac)
        events.push_back(Event(0x020000000000 + mac));
    emit watch_->Events(events);
    QCOMPARE(command.Running(), EventCommandsAtOnce);
    QCOMPARE(command.Waiting(), 6u);
    QTRY_COMPARE_WITH_TIMEOUT(Lines("done").size(), 10, 10000);
    int most = 0;
    for (const QString& count : Lines("counts"))
        most = std::max(most, count.trimmed().toInt());
    QCOMPARE(most, 4);
    QStringList done = Lines("done");
    done.sort();
    QCOMPARE(done.front(), QStringLiteral("02-00-00-00-00-01"));
    QCOMPARE(done.back(), QStringLiteral("02-00-00-00-00-0a"));
}

void TEventCommandTest::aFullQueueDropsTheRestAndCountsThem()
{
    const QString script = Script("slow", "sleep 60\n");
    TEventCommand command(*watch_, script, Site, 60s, 500ms);
    QSignalSpy failed(&command, &TEventCommand::Failed);
    std::vector<TStoreEvent> events;
    for (std::uint64_t mac = 1; mac <= EventCommandsAtOnce + EventCommandQueue + 6; ++mac)
        events.push_back(Event(0x020000000000 + mac));
    emit watch_->Events(events);
    QCOMPARE(command.Running(), EventCommandsAtOnce);
    QCOMPARE(command.Waiting(), EventCommandQueue);
    QCOMPARE(failed.size(), 1);
    QVERIFY2(failed.front().front().toString().contains("an event was dropped, as 1000 waited already"),
             qPrintable(failed.front().front().toString()));
    QVERIFY(failed.wait(2000));
    QVERIFY2(failed.back().front().toString().contains("failed 5 times since the last report"),
             qPrintable(failed.back().front().toString()));
}

// New devices that came with a flood, those before the listener told of it too, give way to the
// events of devices seen before it; the drops are told once, then counted.
void TEventCommandTest::aFullQueueDropsFloodBornEventsFirst()
{
    const QString script = Script("record", "[ \"$BRELLION_EVENT\" = new_device ] || echo \"$BRELLION_MAC\" >>done\n");
    TEventCommand command(*watch_, script, Site, 60s, 500ms);
    QSignalSpy failed(&command, &TEventCommand::Failed);
    std::vector<TStoreEvent> burst;
    for (std::uint64_t mac = 1; mac <= EventCommandsAtOnce + EventCommandQueue / 2; ++mac)
        burst.push_back(Event(0x020000000000 + mac));
    emit watch_->Events(burst);
    emit watch_->NewAddressesIgnored(5000);
    std::vector<TStoreEvent> events;
    for (std::uint64_t mac = 1; mac <= EventCommandQueue / 2; ++mac)
        events.push_back(Event(0x020000010000 + mac));
    constexpr std::uint64_t Real = 10;
    for (std::uint64_t mac = 1; mac <= Real; ++mac)
        events.push_back({1700000000, EEventKind::IPChange, 0x020000020000 + mac, "198.51.100.9", "198.51.100.8"});
    emit watch_->Events(events);
    QCOMPARE(command.Waiting(), EventCommandQueue);
    QCOMPARE(failed.size(), 1);
    QVERIFY2(failed.front().front().toString().contains(
                 "an event of a device first seen in a flood was dropped, as 1000 waited already"),
             qPrintable(failed.front().front().toString()));
    QTRY_COMPARE_WITH_TIMEOUT(Lines("done").size(), int(Real), 60000);
    QStringList done = Lines("done");
    done.sort();
    QCOMPARE(done.front(), QStringLiteral("02-00-00-02-00-01"));
    QCOMPARE(done.back(), QStringLiteral("02-00-00-02-00-0a"));
    QTRY_VERIFY_WITH_TIMEOUT(failed.size() == 2, 5000);
    QVERIFY2(failed.back().front().toString().contains("failed 9 times since the last report"),
             qPrintable(failed.back().front().toString()));
}

void TEventCommandTest::aCommandPastItsTimeIsEndedWithItsGroup_data()
{
    QTest::addColumn<QString>("body");
    QTest::newRow("ends when asked") << "sleep 60 &\necho $! >child\nwait\n";
    // A signal ignored stays ignored for the sleep too, so only the kill ends them.
    QTest::newRow("ignores the request") << "trap '' TERM\nsleep 60 &\necho $! >child\nwait\nwait\n";
}

void TEventCommandTest::aCommandPastItsTimeIsEndedWithItsGroup()
{
    QFETCH(QString, body);
    const QString script = Script("hang", body.toStdString());
    TEventCommand command(*watch_, script, Site, 300ms, 60s);
    QSignalSpy failed(&command, &TEventCommand::Failed);
    QElapsedTimer clock;
    clock.start();
    emit watch_->Events({Event(0x020000000001)});
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists("child") && !Lines("child").isEmpty(), 5000);
    const QString child = Lines("child").front();
    QVERIFY(failed.wait(10000));
    QVERIFY2(clock.elapsed() >= 300, "ended before its time");
    QVERIFY2(clock.elapsed() < 300 + 2000 + 2000, "not ended soon after its time and grace");
    QVERIFY2(failed.front().front().toString().contains("did not finish within 0.3 seconds"),
             qPrintable(failed.front().front().toString()));
    QTRY_VERIFY2_WITH_TIMEOUT(!Runs(child), "what the command started outlived it", 2000);
    QCOMPARE(command.Running(), 0u);
}

void TEventCommandTest::failuresAreToldOncePerIntervalWithTheirCount_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("reason");
    QTest::newRow("cannot start") << "/nonexistent/notify"
                                  << "cannot start";
    QTest::newRow("status other than 0") << "/bin/sh -c \"echo 'no mail server' >&2; exit 3\""
                                         << "failed with status 3: no mail server";
    QTest::newRow("killed by a signal") << "/bin/sh -c \"kill -9 $$\""
                                        << "ended by a signal";
}

void TEventCommandTest::failuresAreToldOncePerIntervalWithTheirCount()
{
    QFETCH(QString, command);
    QFETCH(QString, reason);
    TEventCommand events(*watch_, command, Site, 5s, 1500ms);
    QSignalSpy failed(&events, &TEventCommand::Failed);
    emit watch_->Events({Event(0x020000000001)});
    QVERIFY(failed.wait(5000));
    QVERIFY2(failed.back().front().toString().contains(reason), qPrintable(failed.back().front().toString()));
    // Two more within the interval are told together when it ends.
    emit watch_->Events({Event(0x020000000002), Event(0x020000000003)});
    QTRY_COMPARE_WITH_TIMEOUT(events.Running(), 0u, 5000);
    QCOMPARE(failed.size(), 1);
    QVERIFY(failed.wait(4000));
    const QString text = failed.back().front().toString();
    QVERIFY2(text.contains("failed 2 times since the last report") && text.contains(reason), qPrintable(text));
    // A quiet interval tells nothing.
    QTest::qWait(1800);
    QCOMPARE(failed.size(), 2);
}

QTEST_GUILESS_MAIN(TEventCommandTest)
#include "eventcommand_test.moc"
