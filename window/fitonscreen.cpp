#include "fitonscreen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace brellion {

void FitOnScreen(QWidget& window)
{
    QScreen* screen = window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect free = screen->availableGeometry();
    // Before the window is first shown the frame is not known; the title bar is about this high.
    const QSize frame = window.isVisible() ? window.frameGeometry().size() - window.size() : QSize(8, 32);
    const QSize most = free.size() - frame;
    if (window.width() <= most.width() && window.height() <= most.height())
        return;
    // A layout keeps its window at least as large as its contents want, unless told a smaller least.
    const QSize least = window.minimumSizeHint().expandedTo(window.minimumSize());
    if (least.width() > most.width() || least.height() > most.height())
        window.setMinimumSize(least.boundedTo(most));
    window.resize(window.size().boundedTo(most));
    if (window.testAttribute(Qt::WA_Moved)) {
        const QPoint at(
            std::clamp(window.x(), free.left(), std::max(free.left(), free.right() - window.width() - frame.width())),
            std::clamp(window.y(), free.top(), std::max(free.top(), free.bottom() - window.height() - frame.height())));
        window.move(at);
    }
}

}  // namespace brellion
