#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <set>
#include <vector>

#include "storerecords.h"

class QProcess;
class QTimer;

namespace brellion {

class TWatch;

inline constexpr std::chrono::milliseconds EventCommandTimeLimit{30000};
// A command asked to end gets this long before it is killed.
inline constexpr std::chrono::milliseconds EventCommandEndGrace{2000};
inline constexpr std::chrono::milliseconds EventCommandReportInterval{60000};
inline constexpr std::size_t EventCommandsAtOnce = 4;
inline constexpr std::size_t EventCommandQueue = 1000;

// The words of a command line as a shell splits them, quotes and backslashes taken away, with no
// expansion of any kind; nothing for an unclosed quote or a trailing backslash.
std::optional<QStringList> SplitCommandWords(const QString& line);

// Runs the user's command once for each event of the watch's journal, without a shell, with the
// event in its environment (BRELLION_EVENT, _SITE, _MAC, _IP, _OLD_IP, _DETAIL, _NAME, _MAKER,
// _TIME). A few run at once and the rest wait in a bounded queue; one that runs past the time
// limit is ended with its process group. A full queue drops first the events of devices first seen
// in a flood of new senders, most of them forged, so that real ones stay. Failures are told through Failed at most once
// per report interval, with how many there were since the last report.
class TEventCommand final : public QObject {
    Q_OBJECT

public:
    // The command is a program and its arguments, split as a shell splits words; an empty one runs
    // nothing. site is the network's name the events are told under.
    TEventCommand(TWatch& watch, const QString& command, const QString& site,
                  std::chrono::milliseconds timeLimit = EventCommandTimeLimit,
                  std::chrono::milliseconds reportInterval = EventCommandReportInterval, QObject* parent = nullptr);
    ~TEventCommand() override;

    bool Active() const { return !program_.isEmpty(); }
    std::size_t Running() const { return running_.size(); }
    std::size_t Waiting() const { return queue_.size(); }

signals:
    void Failed(const QString& text);

private:
    struct TRun {
        QProcess* Process = nullptr;
        QTimer* Limit = nullptr;
        bool TimedOut = false;
        // The process's id, kept as its group's id after it has ended.
        qint64 Group = 0;
    };

    void Take(const std::vector<TStoreEvent>& events);
    // The listener turned new senders away: a flood is on, and the new devices waiting came with it.
    void Flooded();
    void MarkFloodBorn(std::uint64_t mac);
    bool FloodBorn(const TStoreEvent& event) const;
    void StartNext();
    void Finished(QProcess* process, const QString& failure);
    void EndGroup(TRun& run);
    void Fail(const QString& reason);
    void Report();

    TWatch& watch_;
    QString program_;
    QStringList arguments_;
    QString site_;
    std::chrono::milliseconds timeLimit_;
    std::chrono::milliseconds reportInterval_;
    std::deque<TStoreEvent> queue_;
    std::optional<std::chrono::steady_clock::time_point> lastFlood_;
    // The devices first seen while a flood was on.
    std::set<std::uint64_t> floodBorn_;
    std::vector<TRun> running_;
    std::size_t failures_ = 0;
    QString lastFailure_;
    QTimer* reportDue_;
};

}  // namespace brellion
