#pragma once

#include <QByteArray>

class QHeaderView;

namespace brellion {

// The header's state (columns' widths, order and the sorting) with the width of the font it was
// measured in, so that widths kept in pixels follow a larger or smaller font.
QByteArray SaveHeaderState(const QHeaderView& header);
// Restores a state SaveHeaderState made, its widths scaled by how much the font's width changed,
// or one QHeaderView::saveState made, as kept before; false when it holds neither.
bool RestoreHeaderState(QHeaderView& header, const QByteArray& state);

}  // namespace brellion
