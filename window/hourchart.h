#pragma once

#include <QWidget>
#include <vector>

#include "storerecords.h"

namespace brellion {

// The network over the last days: a bar per hour as high as the number of devices here then; over
// a bar, its hour and count as a tooltip.
class THourChart final : public QWidget {
    Q_OBJECT

public:
    explicit THourChart(QWidget* parent = nullptr);

    // The devices here in each hour from start on.
    void SetCounts(std::vector<int> counts, TUnixTime start);
    const std::vector<int>& Counts() const { return counts_; }
    // The hour whose bar is at x, or -1.
    int HourAt(int x) const;
    QString HourText(int hour) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRect Area() const;

    std::vector<int> counts_;
    TUnixTime start_ = 0;
};

}  // namespace brellion
