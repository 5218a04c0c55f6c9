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
        waiting_ = {text};
        return;
    }
    showing_ = true;
    shown_ = {text};
    // From the event loop, so that an error raised while the window is being shown appears
    // over the shown window.
    QTimer::singleShot(0, this, &TErrorReport::Open);
}

void TErrorReport::CheckFailed()
{
    (waiting_.Text.isEmpty() ? shown_ : waiting_).FromCheck = true;
}

void TErrorReport::CheckSucceeded()
{
    if (waiting_.FromCheck)
        waiting_ = {};
    if (!shown_.FromCheck)
        return;
    // Closing the box shows what waits behind it; one not yet open is not opened.
    if (box_ != nullptr)
        box_->close();
    else
        shown_ = {};
}

void TErrorReport::Open()
{
    if (shown_.Text.isEmpty()) {
        Next();
        return;
    }
    box_ = new QMessageBox(QMessageBox::Critical, tr("%1: error").arg(window_->windowTitle()),
                           WithFullStop(shown_.Text), QMessageBox::Ok, window_);
    // Errors quote files and names: their text must never be read as markup.
    box_->setTextFormat(Qt::PlainText);
    box_->setAttribute(Qt::WA_DeleteOnClose);
    connect(box_, &QMessageBox::finished, this, &TErrorReport::Next);
    box_->open();
}

void TErrorReport::Next()
{
    box_ = nullptr;
    shown_ = std::exchange(waiting_, {});
    showing_ = !shown_.Text.isEmpty();
    if (showing_)
        Open();
}

}  // namespace brellion
