#pragma once

#include <QObject>

class QSocketNotifier;

namespace brellion {

// SIGTERM (logout, shutdown, a service's stop), SIGINT and SIGHUP (the terminal closed) end the
// program as Quit does, through the event loop, since a signal handler may do next to nothing.
class TEndSignals final : public QObject {
    Q_OBJECT

public:
    explicit TEndSignals(QObject* parent = nullptr);

    // Catches the signals, once in a program; false when it cannot. They stay caught after this is
    // gone, so that one coming while the parts are freed cannot cut their last writes short.
    bool Catch();

signals:
    // One of the signals came, once.
    void Ended();

private:
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace brellion
