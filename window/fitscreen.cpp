#include "fitscreen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace brellion {

void FitToScreen(QWidget& window)
{
    // A window not shown yet may have no screen of its own; it opens on the primary one.
    const QScreen* screen = window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect available = screen->availableGeometry();
    // The frame's own size is only known once it is shown; before, a title bar's worth is kept free.
    const QSize frame = window.isVisible() ? window.frameGeometry().size() - window.size() : QSize(0, 32);
    const QSize most = available.size() - frame;
    const QSize size(std::min(window.width(), most.width()), std::min(window.height(), most.height()));
    // A layout keeps its window at least as large as its contents want, unless told a smaller least.
    const QSize least = window.minimumSizeHint().expandedTo(window.minimumSize());
    if (least.width() > most.width() || least.height() > most.height())
        window.setMinimumSize(least.boundedTo(most));
    if (size != window.size())
        window.resize(size.expandedTo(window.minimumSizeHint().boundedTo(most)));
    QPoint place = window.pos();
    place.setX(std::clamp(place.x(), available.left(),
                          std::max(available.left(), available.right() - window.width() - frame.width())));
    place.setY(std::clamp(place.y(), available.top(),
                          std::max(available.top(), available.bottom() - window.height() - frame.height())));
    if (place != window.pos())
        window.move(place);
}

}  // namespace brellion
