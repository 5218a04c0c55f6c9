#include "errorreport.h"

#include <QMessageBox>
#include <QTimer>

namespace brellion {

QString WithFullStop(const QString& text)
{
    if (!text.isEmpty() && text.back() > u'.')
        return text + u'.';
    return text;
}

TErrorReport::TErrorReport(QWidget* window) : QObject(window), window_(window) {}

void TErrorReport::Show(const QString& text)
{
    if (showing_) {
        waiting_ = text;
        return;
    }
    showing_ = true;
    // From the event loop, so that an error raised while the window is being shown appears
    // over the shown window.
    QTimer::singleShot(0, this, [this, text] { ShowNow(text); });
}

void TErrorReport::ShowNow(const QString& text)
{
    box_ = new QMessageBox(QMessageBox::Critical, window_->windowTitle(), WithFullStop(text), QMessageBox::Ok, window_);
    box_->setAttribute(Qt::WA_DeleteOnClose);
    connect(box_, &QMessageBox::finished, this, &TErrorReport::BoxClosed);
    box_->open();
}

void TErrorReport::BoxClosed()
{
    box_ = nullptr;
    showing_ = !waiting_.isEmpty();
    if (showing_)
        ShowNow(std::exchange(waiting_, {}));
}

}  // namespace brellion
