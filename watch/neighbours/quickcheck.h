#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

namespace brellion {

// Starts a check soon after something changed on the network: requests within the delay join
// one check, and such checks keep a least distance between them. A request made while a check
// runs is kept for when it has ended.
class TQuickCheck final : public QObject {
    Q_OBJECT

public:
    TQuickCheck(std::function<bool()> busy, std::function<void()> check, QObject* parent = nullptr);

    void Request(std::chrono::milliseconds delay);
    // The check that was running has ended.
    void CheckEnded();

    void SetLeastDistance(std::chrono::milliseconds distance) { leastDistance_ = distance; }
    std::chrono::milliseconds LeastDistance() const { return leastDistance_; }

    static constexpr std::chrono::seconds DefaultLeastDistance{5};

private:
    void Fire();
    std::chrono::milliseconds DistanceLeft() const;

    std::function<bool()> busy_;
    std::function<void()> check_;
    QTimer* timer_;
    QElapsedTimer sinceLast_;
    std::chrono::milliseconds leastDistance_ = DefaultLeastDistance;
    bool waiting_ = false;  // for the running check to end
};

}  // namespace brellion
