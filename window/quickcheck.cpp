/*
 * Spaces out checks: Request starts a one-shot timer, and Fire runs the check or, when busy,
 * leaves it waiting until CheckEnded asks again. Requests made meanwhile merge into the pending
 * one.
 */
#include "quickcheck.h"

namespace brellion {

TQuickCheck::TQuickCheck(std::function<bool()> busy, std::function<void()> check, QObject* parent)
    : QObject(parent), busy_(std::move(busy)), check_(std::move(check)), timer_(new QTimer(this))
{
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &TQuickCheck::Fire);
}

void TQuickCheck::Request(std::chrono::milliseconds delay)
{
    if (timer_->isActive() || waiting_)
        return;
    std::chrono::milliseconds wait = delay;
    // Once LeastDistance has passed, the remainder is negative and the delay alone counts.
    if (sinceLast_.isValid())
        wait = std::max(wait, std::chrono::milliseconds(LeastDistance) - std::chrono::milliseconds(sinceLast_.elapsed()));
    timer_->start(wait);
}

void TQuickCheck::CheckEnded()
{
    if (std::exchange(waiting_, false))
        Request(std::chrono::milliseconds(0));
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
