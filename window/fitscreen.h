#pragma once

class QWidget;

namespace brellion {

// Shrinks the window to the screen it is on, less its frame, and moves it wholly onto it: a size
// kept from another screen, or a scale factor that makes it larger, never leaves it past the edges.
void FitToScreen(QWidget& window);

}  // namespace brellion
