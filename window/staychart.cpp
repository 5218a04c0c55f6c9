#include "staychart.h"

#include <QDateTime>
#include <QEvent>
#include <QHelpEvent>
#include <QLocale>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

#include "presencetext.h"
#include "stripcolours.h"

namespace brellion {

namespace {

constexpr int Margin = 4;
// A stay of a few minutes is still seen.
constexpr int LeastBarWidth = 2;

}  // namespace

TStayChart::TStayChart(QWidget* parent) : QWidget(parent)
{
    setAccessibleName(tr("Stays over the last 30 days"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(true);
}

void TStayChart::SetStays(std::vector<TPresenceInterval> stays, TUnixTime start, TUnixTime now)
{
    stays_ = std::move(stays);
    start_ = start;
    now_ = now;
    setAccessibleDescription(tr("%n stay(s)", nullptr, static_cast<int>(stays_.size())));
    update();
}

QString TStayChart::StayText(const TPresenceInterval& stay)
{
    return tr("From %1 to %2").arg(LocalTimeText(stay.Start), LocalTimeText(stay.End));
}

QRect TStayChart::Axis() const
{
    const int label = fontMetrics().height();
    return {Margin, Margin, std::max(width() - 2 * Margin, 1), std::max(height() - 2 * Margin - label, 1)};
}

QRect TStayChart::Bar(const TPresenceInterval& stay) const
{
    const QRect axis = Axis();
    const double span = static_cast<double>(std::max<TUnixTime>(now_ - start_, 1));
    const auto x = [&](TUnixTime time) {
        const double part = std::clamp(static_cast<double>(time - start_) / span, 0.0, 1.0);
        return axis.left() + static_cast<int>(part * axis.width());
    };
    const int left = x(stay.Start);
    return {left, axis.top(), std::max(x(stay.End) - left, LeastBarWidth), axis.height()};
}

std::optional<TPresenceInterval> TStayChart::StayAt(const QPoint& point) const
{
    // The newest first, as a later bar is painted over an earlier one.
    for (auto stay = stays_.rbegin(); stay != stays_.rend(); ++stay)
        if (stay->End >= start_ && Bar(*stay).adjusted(-1, 0, 1, 0).contains(point))
            return *stay;
    return std::nullopt;
}

bool TStayChart::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const auto stay = StayAt(help->pos()))
            QToolTip::showText(help->globalPos(), StayText(*stay), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

QSize TStayChart::sizeHint() const
{
    return {30 * 12 + 2 * Margin, 3 * fontMetrics().height() + 2 * Margin};
}

QSize TStayChart::minimumSizeHint() const
{
    return {10 * 6, sizeHint().height()};
}

void TStayChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const TStripColours colours = StripColours(palette());
    const QRect axis = Axis();
    painter.fillRect(axis, colours.Empty);
    painter.setPen(palette().color(QPalette::WindowText));
    if (now_ <= start_)
        return;
    // A line at each local midnight, and the date under every week's.
    const QDate first = QDateTime::fromSecsSinceEpoch(start_).toLocalTime().date().addDays(1);
    const double span = static_cast<double>(now_ - start_);
    for (QDate day = first; QDateTime(day, QTime(0, 0)).toSecsSinceEpoch() < now_; day = day.addDays(1)) {
        const TUnixTime midnight = QDateTime(day, QTime(0, 0)).toSecsSinceEpoch();
        const int x = axis.left() + static_cast<int>(static_cast<double>(midnight - start_) / span * axis.width());
        painter.setPen(colours.Grid);
        painter.drawLine(x, axis.top(), x, axis.bottom());
        if (day.dayOfWeek() == Qt::Monday) {
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(QRect(x, axis.bottom() + 1, 80, fontMetrics().height()), Qt::AlignLeft | Qt::AlignTop,
                             QLocale().toString(day, QStringLiteral("d MMM")));
        }
    }
    for (const TPresenceInterval& stay : stays_)
        if (stay.End >= start_)
            painter.fillRect(Bar(stay), colours.Filled);
}

}  // namespace brellion
