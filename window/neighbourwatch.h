#pragma once

#include <QObject>
#include <chrono>

#include "neighbourmessage.h"

class QSocketNotifier;

namespace brellion {

class TMainForm;

// News settles this long before its check, so a burst of it makes one check.
inline constexpr std::chrono::milliseconds NeighbourSettleTime{200};

// Runs a check within moments of the kernel learning an IPv4 neighbour or a new hardware address
// for one, besides the window's minute. Without the kernel's notifications the minute alone runs.
class TNeighbourWatch final : public QObject {
    Q_OBJECT

public:
    explicit TNeighbourWatch(TMainForm& form);
    ~TNeighbourWatch() override;

    // Asks for a check, as news from the kernel does: it starts after the settle time, through the
    // window's quick checks.
    void Request();

private:
    void Read();

    TMainForm& form_;
    int socket_ = -1;
    QSocketNotifier* readable_ = nullptr;
    TNeighbourTable neighbours_;
};

}  // namespace brellion
