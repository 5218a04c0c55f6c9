#pragma once

class QWidget;

namespace brellion {

// Shrinks a top-level window to the free part of the screen it opens on, frame included, and moves
// it inside; a large font or scale can make its first size, or a size kept from a larger screen,
// too big.
void FitOnScreen(QWidget& window);

}  // namespace brellion
