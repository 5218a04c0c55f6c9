#include "eventcommand.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <unistd.h>

#include "chosenname.h"
#include "macaddress.h"
#include "noticeplan.h"
#include "qttext.h"
#include "watch.h"

namespace brellion {
namespace {

// The first bytes of a command's error output, enough for its first line.
constexpr qsizetype ErrorKept = 1024;
const char* const ErrorKeptProperty = "brellionErrorOutput";

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

// The user's name for the device, else the one it gave itself.
QString DeviceName(const TWatch& watch, std::uint64_t mac)
{
    return FromUTF8(ChosenName(&watch.Names(), &watch.AutoNames(), mac).Name);
}

// A flood that went this long without a sender turned away is over.
const auto FloodQuiet = std::chrono::duration<double, std::ratio<24 * 60 * 60>>(FloodQuietDays);
// Forged senders cannot grow the flood's list past this; it starts again when full.
constexpr std::size_t MostFloodBornKept = 65536;

QString Seconds(std::chrono::milliseconds duration)
{
    return QString::number(std::chrono::duration<double>(duration).count());
}

}  // namespace

std::optional<QStringList> SplitCommandWords(const QString& line)
{
    QStringList words;
    QString word;
    bool inWord = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inWord)
                words << std::exchange(word, {});
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == u'\\') {
            if (++i == line.size())
                return std::nullopt;
            // An escaped line end joins the lines, as in a shell.
            if (line[i] != u'\n')
                word += line[i];
        } else if (c == u'\'') {
            const qsizetype end = line.indexOf(u'\'', i + 1);
            if (end < 0)
                return std::nullopt;
            word += line.mid(i + 1, end - i - 1);
            i = end;
        } else if (c == u'"') {
            for (++i;; ++i) {
                if (i == line.size())
                    return std::nullopt;
                if (line[i] == u'"')
                    break;
                // Within double quotes a backslash escapes only what would otherwise be special there.
                if (line[i] == u'\\' && i + 1 < line.size() && QStringLiteral("\"\\$`").contains(line[i + 1]))
                    ++i;
                word += line[i];
            }
        } else {
            word += c;
        }
    }
    if (inWord)
        words << word;
    return words;
}

TEventCommand::TEventCommand(TWatch& watch, const QString& command, const QString& site,
                             std::chrono::milliseconds timeLimit, std::chrono::milliseconds reportInterval,
                             QObject* parent)
    : QObject(parent),
      watch_(watch),
      site_(site),
      timeLimit_(timeLimit),
      reportInterval_(reportInterval),
      reportDue_(new QTimer(this))
{
    if (const auto words = SplitCommandWords(command)) {
        arguments_ = *words;
        if (!arguments_.isEmpty())
            program_ = arguments_.takeFirst();
    } else {
        // Told once the program is under way, when someone listens.
        QTimer::singleShot(0, this, [this, command] {
            emit Failed(tr("The event command \"%1\" is not run: it has an unclosed quote").arg(command));
        });
    }
    reportDue_->setSingleShot(true);
    connect(reportDue_, &QTimer::timeout, this, [this] {
        if (failures_ > 0)
            Report();
    });
    if (Active()) {
        connect(&watch_, &TWatch::Events, this, &TEventCommand::Take);
        connect(&watch_, &TWatch::NewAddressesIgnored, this, &TEventCommand::Flooded);
        connect(&watch_, &TWatch::DevicesChanged, this, [this](TDeviceChanges what) {
            if (what & EDeviceChange::Makers)
                StartNext();
        });
    }
}

TEventCommand::~TEventCommand()
{
    // Nothing outlives the program; a command still running loses its whole group.
    for (TRun& run : running_) {
        run.Process->disconnect(this);
        if (run.Group > 0)
            ::kill(-static_cast<pid_t>(run.Group), SIGKILL);
        run.Process->waitForFinished(1000);
        delete run.Process;
    }
}

void TEventCommand::Flooded()
{
    lastFlood_ = std::chrono::steady_clock::now();
    // The listener tells of a flood once its first senders are through.
    for (const TStoreEvent& event : queue_)
        if (event.Kind == EEventKind::NewDevice)
            MarkFloodBorn(event.MAC);
}

void TEventCommand::MarkFloodBorn(std::uint64_t mac)
{
    if (floodBorn_.size() >= MostFloodBornKept)
        floodBorn_.clear();
    floodBorn_.insert(mac);
}

bool TEventCommand::FloodBorn(const TStoreEvent& event) const
{
    return event.MAC != 0 && floodBorn_.contains(event.MAC);
}

void TEventCommand::Take(const std::vector<TStoreEvent>& events)
{
    const bool flood = lastFlood_ && std::chrono::steady_clock::now() - *lastFlood_ < FloodQuiet;
    for (const TStoreEvent& event : events) {
        if (flood && event.Kind == EEventKind::NewDevice)
            MarkFloodBorn(event.MAC);
        if (queue_.size() >= EventCommandQueue) {
            const auto born = FloodBorn(event)
                                  ? queue_.end()
                                  : std::find_if(queue_.begin(), queue_.end(),
                                                 [this](const TStoreEvent& each) { return FloodBorn(each); });
            if (!FloodBorn(event) && born == queue_.end()) {
                Fail(tr("an event was dropped, as %1 waited already").arg(EventCommandQueue));
                continue;
            }
            Fail(tr("an event of a device first seen in a flood was dropped, as %1 waited already")
                     .arg(EventCommandQueue));
            if (born == queue_.end())
                continue;
            queue_.erase(born);
        }
        queue_.push_back(event);
        StartNext();
    }
}

void TEventCommand::StartNext()
{
    // The first check's events come before the makers' listings are read.
    if (!watch_.Makers())
        return;
    while (running_.size() < EventCommandsAtOnce && !queue_.empty()) {
        const TStoreEvent event = queue_.front();
        queue_.pop_front();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const bool hasMAC = event.MAC != 0;
        const auto makers = watch_.Makers();
        environment.insert(QStringLiteral("BRELLION_EVENT"), QString::fromLatin1(EventKindText(event.Kind)));
        environment.insert(QStringLiteral("BRELLION_SITE"), site_);
        environment.insert(QStringLiteral("BRELLION_MAC"), hasMAC ? Text(FormatMAC(event.MAC)) : QString());
        environment.insert(QStringLiteral("BRELLION_IP"), Text(event.IP));
        environment.insert(QStringLiteral("BRELLION_OLD_IP"),
                           event.Kind == EEventKind::IPChange ? Text(event.Detail) : QString());
        environment.insert(QStringLiteral("BRELLION_DETAIL"), Text(event.Detail));
        environment.insert(QStringLiteral("BRELLION_NAME"), hasMAC ? DeviceName(watch_, event.MAC) : QString());
        environment.insert(QStringLiteral("BRELLION_MAKER"),
                           hasMAC && makers ? Text(makers->Lookup(FormatMAC(event.MAC))) : QString());
        environment.insert(QStringLiteral("BRELLION_TIME"),
                           QDateTime::fromSecsSinceEpoch(event.Time, Qt::UTC).toString(Qt::ISODate));

        auto* process = new QProcess(this);
        process->setProgram(program_);
        process->setArguments(arguments_);
        process->setProcessEnvironment(environment);
        process->setStandardInputFile(QProcess::nullDevice());
        process->setStandardOutputFile(QProcess::nullDevice());
        // A group of its own, so that the end of its time ends what it started too.
        process->setChildProcessModifier([] { ::setpgid(0, 0); });
        auto* limit = new QTimer(process);
        limit->setSingleShot(true);
        limit->setTimerType(Qt::PreciseTimer);
        running_.push_back({process, limit});

        connect(process, &QProcess::readyReadStandardError, this, [process] {
            QByteArray kept = process->property(ErrorKeptProperty).toByteArray();
            const QByteArray read = process->readAllStandardError();
            kept += read.left(std::max<qsizetype>(0, ErrorKept - kept.size()));
            process->setProperty(ErrorKeptProperty, kept);
        });
        connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                Finished(process, tr("cannot start: %1").arg(process->errorString()));
        });
        connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus status) {
            const auto run = std::find_if(running_.begin(), running_.end(),
                                          [process](const TRun& each) { return each.Process == process; });
            QString failure;
            if (run != running_.end() && run->TimedOut)
                failure = tr("did not finish within %1 seconds and was ended").arg(Seconds(timeLimit_));
            else if (status == QProcess::CrashExit)
                failure = tr("ended by a signal");
            else if (code != 0)
                failure = tr("failed with status %1").arg(code);
            const QByteArray errors = process->property(ErrorKeptProperty).toByteArray();
            if (!failure.isEmpty() && !errors.isEmpty())
                failure += QStringLiteral(": ") + QString::fromLocal8Bit(errors.left(errors.indexOf('\n')));
            Finished(process, failure);
        });
        connect(limit, &QTimer::timeout, this, [this, process] {
            const auto run = std::find_if(running_.begin(), running_.end(),
                                          [process](const TRun& each) { return each.Process == process; });
            if (run != running_.end())
                EndGroup(*run);
        });
        limit->start(timeLimit_);
        process->start();
        // Known at once, so that the group can be ended even before the loop hears it started.
        for (TRun& run : running_)
            if (run.Process == process)
                run.Group = process->processId();
    }
}

void TEventCommand::EndGroup(TRun& run)
{
    const qint64 pid = run.Group;
    if (pid <= 0)
        return;
    // Asked first, so that its own clean-up runs; killed with all it started when it does not end.
    if (!run.TimedOut) {
        run.TimedOut = true;
        ::kill(-static_cast<pid_t>(pid), SIGTERM);
        run.Limit->start(EventCommandEndGrace);
        return;
    }
    ::kill(-static_cast<pid_t>(pid), SIGKILL);
}

void TEventCommand::Finished(QProcess* process, const QString& failure)
{
    const auto run =
        std::find_if(running_.begin(), running_.end(), [process](const TRun& each) { return each.Process == process; });
    if (run == running_.end())
        return;
    // What a command ended for its time started ends with it; others may leave work behind on purpose.
    if (run->TimedOut && run->Group > 0)
        ::kill(-static_cast<pid_t>(run->Group), SIGKILL);
    running_.erase(run);
    process->disconnect(this);
    process->deleteLater();
    if (!failure.isEmpty())
        Fail(failure);
    StartNext();
}

void TEventCommand::Fail(const QString& reason)
{
    ++failures_;
    lastFailure_ = reason;
    if (!reportDue_->isActive())
        Report();
}

void TEventCommand::Report()
{
    const QString& command = program_;
    const QString text = failures_ == 1
                             ? tr("The event command \"%1\" failed: %2").arg(command, lastFailure_)
                             : tr("The event command \"%1\" failed %2 times since the last report, the last: %3")
                                   .arg(command)
                                   .arg(failures_)
                                   .arg(lastFailure_);
    failures_ = 0;
    reportDue_->start(reportInterval_);
    emit Failed(text);
}

}  // namespace brellion
