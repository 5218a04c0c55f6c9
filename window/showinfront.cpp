/*
 * Shows the window first, since only a visible one can be raised and given focus.
 */
#include "showinfront.h"

#include <QWidget>

namespace brellion {

void ShowInFront(QWidget& window)
{
    if (window.isMinimized())
        window.showNormal();
    else
        window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace brellion
