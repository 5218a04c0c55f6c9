#include "quickcheck.h"

namespace brellion {

TQuickCheck::TQuickCheck(std::function<bool()> busy, std::function<void()> check, QObject* parent)
    : QObject(parent),
      busy_(std::move(busy)),
      check_(std::move(check)),
      timer_(new QTimer(this))
{
    timer_->setSingleShot(true);
    // A coarse timer may fire 5% early, which would bring quick checks closer than their distance.
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &TQuickCheck::Fire);
}

std::chrono::milliseconds TQuickCheck::DistanceLeft() const
{
    if (!sinceLast_.isValid())
        return {};
    return std::max(leastDistance_ - std::chrono::milliseconds(sinceLast_.elapsed()), std::chrono::milliseconds(0));
}

void TQuickCheck::Request(std::chrono::milliseconds delay)
{
    if (timer_->isActive() || waiting_)
        return;
    timer_->start(std::max(delay, DistanceLeft()));
}

void TQuickCheck::CheckEnded()
{
    if (!std::exchange(waiting_, false))
        return;
    // The request that waited for this check runs at once, unless that would come too soon.
    if (DistanceLeft().count() == 0)
        Fire();
    else
        timer_->start(DistanceLeft());
}

void TQuickCheck::Fire()
{
    if (busy_()) {
        waiting_ = true;
        return;
    }
    sinceLast_.start();
    check_();
}

}  // namespace brellion
