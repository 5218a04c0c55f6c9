#pragma once

#include <QColor>
#include <QPalette>

namespace brellion {

// The colours of the presence charts, from the palette: filled cells and bars stand out from the
// empty ones by at least StripContrast, in a light or a dark theme alike.
struct TStripColours {
    QColor Filled;
    QColor Empty;
    QColor Grid;
};

inline constexpr double StripContrast = 3.0;

TStripColours StripColours(const QPalette& palette);

}  // namespace brellion
