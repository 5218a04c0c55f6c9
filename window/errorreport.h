#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace brellion {

// The error text as reported: a full stop is added to its first line when that line's last
// character sorts after it, as letters and digits do.
QString WithFullStop(const QString& text);

// Shows errors in a message box with the error icon, one box at a time: errors that come while
// a box is open wait, and only the newest of them is shown when it closes. A check's error goes
// by itself, shown or waiting, once a check succeeds.
class TErrorReport final : public QObject {
    Q_OBJECT

public:
    explicit TErrorReport(QWidget* window);

    void Show(const QString& text);
    // The error last shown is the one a check failed with.
    void CheckFailed();
    void CheckSucceeded();

private:
    struct TError {
        QString Text;
        bool FromCheck = false;
    };

    void Open();
    void Next();

    QWidget* window_;
    QPointer<QMessageBox> box_;
    bool showing_ = false;  // a box is open or about to open
    TError shown_;
    TError waiting_;
};

}  // namespace brellion
