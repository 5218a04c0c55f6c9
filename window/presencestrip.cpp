#include "presencestrip.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <algorithm>

#include "stripcolours.h"

namespace brellion {

namespace {

constexpr int CellWidth = 14;
constexpr int CellHeight = 12;
constexpr int Gap = 2;

}  // namespace

TPresenceStrip::TPresenceStrip(QWidget* parent) : QWidget(parent)
{
    setAccessibleName(tr("Presence over the last 7 days"));
    // The height is fixed at the hint because the rows are painted at a constant size and do not
    // stretch.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Drops the day labels too, but paintEvent still draws the hour numbers and the unfilled cells.
void TPresenceStrip::Clear()
{
    cells_.fill(false);
    dayLabels_.fill({});
    firstDay_ = 0;
    setAccessibleDescription({});
    update();
}

void TPresenceStrip::SetIntervals(const std::vector<TPresenceInterval>& intervals, TUnixTime now)
{
    cells_.fill(false);
    const QDate today = QDateTime::fromSecsSinceEpoch(now).toLocalTime().date();
    // Today is the last row, so the first is Days - 1 days back: on the 10th the rows run from the
    // 4th to the 10th.
    const QDate first = today.addDays(-(Days - 1));
    firstDay_ = QDateTime(first, QTime(0, 0)).toSecsSinceEpoch();
    int filled = 0;
    for (int day = 0; day < Days; ++day) {
        const QDate date = first.addDays(day);
        dayLabels_[static_cast<std::size_t>(day)] = QLocale().toString(date, QStringLiteral("ddd d"));
        for (int hour = 0; hour < 24; ++hour) {
            // Local hours, so a day with a clock change still has its hours where the clock said.
            const TUnixTime start = QDateTime(date, QTime(hour, 0)).toSecsSinceEpoch();
            const TUnixTime end = start + 3600;
            // The start must lie before the hour's end, while an end exactly on the hour still
            // counts. An interval from 10:50 to 12:00 fills hours 10, 11 and 12, and one of zero
            // length fills the hour it falls in.
            const bool present = std::ranges::any_of(intervals, [&](const TPresenceInterval& interval) {
                return interval.Start < end && interval.End >= start;
            });
            // Row by row, the layout Present reads: day 2, hour 5 is cell 53.
            cells_[static_cast<std::size_t>(day * 24 + hour)] = present;
            filled += present;
        }
    }
    // The cells are only painted, so this count is what a screen reader can tell of them.
    setAccessibleDescription(tr("Present in %n of the last 168 hours", nullptr, filled));
    update();
}

int TPresenceStrip::LabelWidth() const
{
    return fontMetrics().horizontalAdvance(QStringLiteral("Www 00")) + 2 * Gap;
}

QSize TPresenceStrip::sizeHint() const
{
    const int top = fontMetrics().height() + Gap;
    return {LabelWidth() + 24 * (CellWidth + Gap), top + Days * (CellHeight + Gap)};
}

QSize TPresenceStrip::minimumSizeHint() const
{
    // Equal to the hint, so that layouts do not squeeze the strip and cut off cells.
    return sizeHint();
}

void TPresenceStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& colours = palette();
    const int left = LabelWidth();
    const int top = fontMetrics().height() + Gap;
    const TStripColours cells = StripColours(colours);
    painter.setPen(colours.color(QPalette::WindowText));
    for (int hour = 0; hour < 24; hour += 6)
        painter.drawText(QRect(left + hour * (CellWidth + Gap), 0, 3 * CellWidth, top), Qt::AlignLeft | Qt::AlignBottom,
                         QString::number(hour));
    for (int day = 0; day < Days; ++day) {
        const int y = top + day * (CellHeight + Gap);
        painter.setPen(colours.color(QPalette::WindowText));
        painter.drawText(QRect(0, y, left - Gap, CellHeight), Qt::AlignRight | Qt::AlignVCenter,
                         dayLabels_[static_cast<std::size_t>(day)]);
        for (int hour = 0; hour < 24; ++hour) {
            const QRect cell(left + hour * (CellWidth + Gap), y, CellWidth, CellHeight);
            painter.fillRect(cell, Present(day, hour) ? cells.Filled : cells.Empty);
        }
    }
}

}  // namespace brellion
