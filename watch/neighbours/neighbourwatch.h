#pragma once

#include <QObject>
#include <chrono>

#include "neighbourmessage.h"

class QSocketNotifier;

namespace brellion {

// News settles this long before its check, so a burst of it makes one check.
inline constexpr std::chrono::milliseconds NeighbourSettleTime{200};

// Tells within moments when the kernel learns an IPv4 neighbour or a new hardware address for one,
// so a check can follow besides the minute's. Without the kernel's notifications it stays quiet.
class TNeighbourWatch final : public QObject {
    Q_OBJECT

public:
    explicit TNeighbourWatch(QObject* parent = nullptr);
    ~TNeighbourWatch() override;

    // Tells news, as the kernel's does.
    void Request();

signals:
    // A check should follow after the settle time.
    void News();

private:
    void Read();

    int socket_ = -1;
    QSocketNotifier* readable_ = nullptr;
    TNeighbourTable neighbours_;
};

}  // namespace brellion
