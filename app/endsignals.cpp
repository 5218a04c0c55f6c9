#include "endsignals.h"

#include <QSocketNotifier>
#include <array>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace brellion {
namespace {

constexpr std::array EndSignals{SIGTERM, SIGINT, SIGHUP};

// The handler's end of the socket pair, and the loop's; never blocking, so the handler never waits.
int signalSockets[2] = {-1, -1};

void OnSignal(int)
{
    const char one = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &one, 1);
}

}  // namespace

TEndSignals::TEndSignals(QObject* parent) : QObject(parent) {}

bool TEndSignals::Catch()
{
    if (signalSockets[0] != -1 ||
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalSockets) != 0)
        return false;
    notifier_ = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char signal = 0;
        [[maybe_unused]] const ssize_t read = ::read(signalSockets[1], &signal, 1);
        notifier_->setEnabled(false);
        emit Ended();
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : EndSignals)
        if (::sigaction(signal, &action, nullptr) != 0)
            return false;
    return true;
}

}  // namespace brellion
