#pragma once

class QWidget;

namespace brellion {

// Shows a top-level window over the others, also when it was minimised.
void ShowInFront(QWidget& window);

}  // namespace brellion
