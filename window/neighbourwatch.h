#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <chrono>

#include "neighbourmessage.h"

class QSocketNotifier;
class QTimer;

namespace brellion {

class TMainForm;

// News settles this long before its check, so a burst of it makes one check.
inline constexpr std::chrono::milliseconds NeighbourSettleTime{200};
// The least time between the starts of two checks that news asked for.
inline constexpr std::chrono::milliseconds QuickCheckGap{5000};

// Runs a check within moments of the kernel learning an IPv4 neighbour or a new hardware address
// for one, besides the window's minute. Without the kernel's notifications the minute alone runs.
class TNeighbourWatch final : public QObject {
    Q_OBJECT

public:
    explicit TNeighbourWatch(TMainForm& form);
    ~TNeighbourWatch() override;

    bool Subscribed() const { return socket_ >= 0; }
    // Asks for a check, as news from the kernel does: it starts after the settle time, never
    // beside another check and never sooner than the gap after the last one asked for.
    void Request();

private:
    void Read();
    void Due();

    TMainForm& form_;
    int socket_ = -1;
    QSocketNotifier* readable_ = nullptr;
    QTimer* settle_;
    QElapsedTimer sinceLast_;
    // A check was due while another ran; it runs when that one ends.
    bool waiting_ = false;
    TNeighbourTable neighbours_;
};

}  // namespace brellion
