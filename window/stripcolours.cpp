#include "stripcolours.h"

#include "contrast.h"

namespace brellion {

TStripColours StripColours(const QPalette& palette)
{
    const QColor empty = palette.color(QPalette::AlternateBase);
    return {Distinct(palette.color(QPalette::Highlight), empty, StripContrast), empty,
            Distinct(palette.color(QPalette::Mid), empty, 1.5)};
}

}  // namespace brellion
