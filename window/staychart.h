#pragma once

#include <QWidget>
#include <optional>
#include <vector>

#include "storerecords.h"

namespace brellion {

// A device's stays over the last days on a time axis: each stay a bar from its start to its end,
// the days marked; over a bar, its exact times as a tooltip.
class TStayChart final : public QWidget {
    Q_OBJECT

public:
    explicit TStayChart(QWidget* parent = nullptr);

    // The stays to show, from start to now.
    void SetStays(std::vector<TPresenceInterval> stays, TUnixTime start, TUnixTime now);
    // The stay whose bar is at the point, if any.
    std::optional<TPresenceInterval> StayAt(const QPoint& point) const;
    // The tooltip's text for the stay.
    static QString StayText(const TPresenceInterval& stay);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The bar's place: the axis runs from start at the left to now at the right.
    QRect Bar(const TPresenceInterval& stay) const;
    QRect Axis() const;

    std::vector<TPresenceInterval> stays_;
    TUnixTime start_ = 0;
    TUnixTime now_ = 0;
};

}  // namespace brellion
