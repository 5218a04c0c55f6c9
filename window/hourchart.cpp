#include "hourchart.h"

#include <QDateTime>
#include <QEvent>
#include <QHelpEvent>
#include <QLocale>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

#include "stripcolours.h"

namespace brellion {

namespace {

constexpr int Margin = 2;

}  // namespace

THourChart::THourChart(QWidget* parent) : QWidget(parent)
{
    setAccessibleName(tr("Devices here per hour over the last 7 days"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void THourChart::SetCounts(std::vector<int> counts, TUnixTime start)
{
    counts_ = std::move(counts);
    start_ = start;
    const int most = counts_.empty() ? 0 : *std::ranges::max_element(counts_);
    setAccessibleDescription(tr("At most %n device(s) here in an hour", nullptr, most));
    setToolTip({});
    update();
}

QRect THourChart::Area() const
{
    return rect().adjusted(Margin, Margin, -Margin, -Margin);
}

int THourChart::HourAt(int x) const
{
    const QRect area = Area();
    if (counts_.empty() || x < area.left() || x > area.right())
        return -1;
    const auto hour =
        static_cast<int>(static_cast<double>(x - area.left()) * static_cast<double>(counts_.size()) / area.width());
    return std::min(hour, static_cast<int>(counts_.size()) - 1);
}

QString THourChart::HourText(int hour) const
{
    const QDateTime at = QDateTime::fromSecsSinceEpoch(start_ + static_cast<TUnixTime>(hour) * 3600).toLocalTime();
    return tr("%1: %n device(s) here", nullptr, counts_[static_cast<std::size_t>(hour)])
        .arg(QLocale().toString(at, QLocale::ShortFormat));
}

bool THourChart::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const int hour = HourAt(help->pos().x()); hour >= 0)
            QToolTip::showText(help->globalPos(), HourText(hour), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

QSize THourChart::sizeHint() const
{
    return {168 * 3 + 2 * Margin, 3 * fontMetrics().height()};
}

QSize THourChart::minimumSizeHint() const
{
    return {168 + 2 * Margin, 2 * fontMetrics().height()};
}

void THourChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const TStripColours colours = StripColours(palette());
    const QRect area = Area();
    painter.fillRect(area, colours.Empty);
    const int most = counts_.empty() ? 0 : *std::ranges::max_element(counts_);
    if (most == 0)
        return;
    const double width = static_cast<double>(area.width()) / static_cast<double>(counts_.size());
    for (std::size_t hour = 0; hour < counts_.size(); ++hour) {
        const int left = area.left() + static_cast<int>(static_cast<double>(hour) * width);
        const int right = area.left() + static_cast<int>(static_cast<double>(hour + 1) * width);
        const int height = counts_[hour] * area.height() / most;
        // Each midnight a line, so the days can be told apart.
        const QDateTime at = QDateTime::fromSecsSinceEpoch(start_ + static_cast<TUnixTime>(hour) * 3600).toLocalTime();
        if (at.time().hour() == 0)
            painter.fillRect(QRect(left, area.top(), 1, area.height()), colours.Grid);
        painter.fillRect(QRect(left, area.bottom() - height + 1, std::max(right - left, 1), height), colours.Filled);
    }
}

}  // namespace brellion
