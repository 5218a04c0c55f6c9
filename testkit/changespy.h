#pragma once

#include <QSignalSpy>
#include <QTest>
#include <algorithm>

#include "watch.h"

namespace brellion {

// Counts the watch's DevicesChanged that tell of one change, as QSignalSpy counts a signal.
class TChangeSpy final {
public:
    TChangeSpy(TWatch* watch, EDeviceChange change) : spy_(watch, &TWatch::DevicesChanged), change_(change) {}

    qsizetype size() const
    {
        return std::ranges::count_if(
            spy_, [this](const QList<QVariant>& signal) { return signal.at(0).value<TDeviceChanges>() & change_; });
    }
    bool isEmpty() const { return size() == 0; }
    // Waits for one more, as QSignalSpy::wait does.
    bool wait(int milliseconds)
    {
        const qsizetype before = size();
        return QTest::qWaitFor([&] { return size() > before; }, milliseconds);
    }

private:
    QSignalSpy spy_;
    EDeviceChange change_;
};

}  // namespace brellion
