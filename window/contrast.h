#pragma once

#include <QColor>

namespace brellion {

// The contrast ratio of two colours as the web's accessibility guidelines reckon it, 1 to 21.
double ContrastRatio(const QColor& a, const QColor& b);

// The red of a recent change for text on base: plain red on a light base, a lighter red on a
// dark one, moved further from the base until the two differ by at least 3:1.
QColor RecentRed(const QColor& base);

// Text of less weight on base: the placeholder colour (laid over base where it lets base through),
// moved toward the text colour until it differs from base by at least 4.5:1.
QColor MutedText(const QColor& placeholder, const QColor& text, const QColor& base);

// The colour, moved toward black or white, whichever lies further from against, until the two
// differ by at least wanted; black or white when nothing short of them does.
QColor Distinct(const QColor& colour, const QColor& against, double wanted);

}  // namespace brellion
