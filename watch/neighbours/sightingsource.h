#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <array>
#include <chrono>
#include <cstdint>

#include "autonames.h"
#include "signalbook.h"

namespace brellion {

// What the listener heard of an IPv6 neighbour: the pair in use, an address about to be taken
// (a duplicate-address probe), or a router announcing itself.
struct THeard6 {
    enum class EKind : std::uint8_t { Sighting, Tentative, Router };
    EKind Kind = EKind::Sighting;
    std::array<std::uint8_t, 16> IP{};
    std::uint64_t MAC = 0;

    bool operator==(const THeard6&) const = default;
};

// A listener that ends is started again, but no more often than this.
inline constexpr std::chrono::seconds ListenerRestartPause{60};

// Runs the passive ARP listener beside the program in the working folder while the window runs,
// and tells when it has seen a pair never seen before, each pair it hears (new, or again after a
// quiet minute), or why it cannot listen.
class TSightingSource final : public QObject {
    Q_OBJECT

public:
    explicit TSightingSource(QObject* parent = nullptr);
    ~TSightingSource() override;

    void Start();
    // The frames the listeners' receive rings had no room for since the program started.
    quint64 DroppedFrames() const { return droppedBefore_ + dropped_; }
    // The most pairs the listener lists at once and the most MiB its ARP receive ring grows to, when the user
    // set them, and the interfaces it hears (every one when none is named); taken at the next start.
    void SetOptions(const std::optional<QString>& maxPairs, const std::optional<QString>& ringMB = {},
                    const QStringList& interfaces = {});

signals:
    // The listener wrote a pair it had not listed before into ArpSeen.txt, where a check finds it.
    void NewSighting();
    // A pair heard: the IP as a << 24 | b << 16 | c << 8 | d, the 48-bit hardware address.
    void Heard(quint32 ip, quint64 mac);
    void Heard6(const brellion::THeard6& heard);
    void NameHeard(const brellion::THeardName& name);
    void SignalHeard(const brellion::THeardSignal& signal);
    // The listener has dropped this many new senders since it started, as a flood does.
    void Ignored(quint64 total);
    // The listeners' receive rings were full, as on a segment busier than they are sized for: this
    // many frames lost since the program started.
    void Dropped(quint64 total);
    // Once: the listener cannot run, with its one-line reason.
    void Unavailable(const QString& reason);
    // The listener started, or it ended.
    void Listening(bool running);

private:
    void ReadOutput();
    void Ended(int exitCode, QProcess::ExitStatus status);
    void FailedToStart();

    QProcess* listener_;
    QTimer* restart_;
    bool toldUnavailable_ = false;
    // The frames the running listener and those before it told of as dropped.
    quint64 dropped_ = 0;
    quint64 droppedBefore_ = 0;
};

}  // namespace brellion
