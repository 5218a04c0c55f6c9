#pragma once

#include <QWidget>
#include <array>
#include <vector>

#include "storerecords.h"

namespace brellion {

// A device's presence over the last seven days: a row per day, a cell per hour, filled where one
// of its intervals touches that hour; the hours and days labelled.
class TPresenceStrip final : public QWidget {
    Q_OBJECT

public:
    static constexpr int Days = 7;

    explicit TPresenceStrip(QWidget* parent = nullptr);

    // Intervals of one device, and now, which ends the last row's day.
    void SetIntervals(const std::vector<TPresenceInterval>& intervals, TUnixTime now);
    void Clear();
    // Whether the hour-th hour of the day-th row (0 for six days ago) is filled.
    bool Present(int day, int hour) const { return cells_[static_cast<std::size_t>(day * 24 + hour)]; }
    // The start of the first row's day, local midnight six days ago.
    TUnixTime FirstDay() const { return firstDay_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int LabelWidth() const;

    std::array<bool, Days * 24> cells_{};
    std::array<QString, Days> dayLabels_;
    TUnixTime firstDay_ = 0;
};

}  // namespace brellion
