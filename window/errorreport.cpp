#include "errorreport.h"

#include <QMessageBox>
#include <QTimer>

namespace brellion {

QString WithFullStop(const QString& text)
{
    // A second line names the file or script the error is about; the stop ends the first.
    const qsizetype lineEnd = text.indexOf(u'\n');
    const QString first = text.left(lineEnd);
    const QString rest = lineEnd < 0 ? QString() : text.mid(lineEnd);
    if (!first.isEmpty() && first.back() > u'.')
        return first + u'.' + rest;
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
    box_ = new QMessageBox(QMessageBox::Critical, tr("%1: error").arg(window_->windowTitle()), WithFullStop(text),
                           QMessageBox::Ok, window_);
    // Errors quote files and names: their text must never be read as markup.
    box_->setTextFormat(Qt::PlainText);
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
