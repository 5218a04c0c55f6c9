#include "contrast.h"

#include <algorithm>
#include <cmath>

namespace brellion {
namespace {

double Linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) + 0.0722 * Linear(rgb.blueF());
}

QColor Mix(const QColor& from, const QColor& to, double share)
{
    const auto channel = [share](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * share)); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double first = Luminance(a);
    const double second = Luminance(b);
    // The 0.05 keeps black from dividing by zero: white on black gives 1.05 / 0.05 = 21.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QColor RecentRed(const QColor& base)
{
    constexpr double Wanted = 3.0;
    // At 0.18 white and black stand out about equally, near 4.6, so the end chosen here always
    // reaches 3.
    const bool darkBase = Luminance(base) < 0.18;
    const QColor red = darkBase ? QColor(255, 100, 100) : QColor(Qt::red);
    const QColor away = darkBase ? QColor(Qt::white) : QColor(Qt::black);
    for (int step = 0; step <= 10; ++step) {
        const QColor candidate = Mix(red, away, step / 10.0);
        if (ContrastRatio(candidate, base) >= Wanted)
            return candidate;
    }
    return away;
}

QColor MutedText(const QColor& placeholder, const QColor& text, const QColor& base)
{
    constexpr double Wanted = 4.5;
    // An opaque placeholder has a share of 1 and stays as it is.
    const QColor laid = Mix(base.toRgb(), placeholder.toRgb(), placeholder.alphaF());
    for (int step = 0; step <= 10; ++step) {
        const QColor candidate = Mix(laid, text.toRgb(), step / 10.0);
        if (ContrastRatio(candidate, base) >= Wanted)
            return candidate;
    }
    // Reached when even the plain text colour stays below 4.5.
    return text;
}

QColor Distinct(const QColor& colour, const QColor& against, double wanted)
{
    const QColor away =
        ContrastRatio(Qt::white, against) > ContrastRatio(Qt::black, against) ? QColor(Qt::white) : QColor(Qt::black);
    for (int step = 0; step <= 10; ++step) {
        const QColor candidate = Mix(colour.toRgb(), away, step / 10.0);
        if (ContrastRatio(candidate, against) >= wanted)
            return candidate;
    }
    return away;
}

}  // namespace brellion
