#include "neighbourwatch.h"

#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace brellion {

TNeighbourWatch::TNeighbourWatch(QObject* parent) : QObject(parent)
{
    socket_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (socket_ < 0)
        return;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_NEIGH;
    if (::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket_);
        socket_ = -1;
        return;
    }
    readable_ = new QSocketNotifier(socket_, QSocketNotifier::Read, this);
    connect(readable_, &QSocketNotifier::activated, this, &TNeighbourWatch::Read);
}

TNeighbourWatch::~TNeighbourWatch()
{
    delete readable_;
    if (socket_ >= 0)
        ::close(socket_);
}

void TNeighbourWatch::Read()
{
    std::vector<std::byte> datagram(64 * 1024);
    bool news = false;
    for (;;) {
        const ssize_t length = ::recv(socket_, datagram.data(), datagram.size(), 0);
        if (length < 0) {
            // An overrun lost notifications, which may have held news.
            news = news || errno == ENOBUFS;
            if (errno == EINTR || errno == ENOBUFS)
                continue;
            break;
        }
        for (const auto& event : ParseNeighbourMessages(std::span(datagram.data(), static_cast<std::size_t>(length))))
            news = neighbours_.Note(event) || news;
    }
    if (news)
        Request();
}

void TNeighbourWatch::Request()
{
    emit News();
}

}  // namespace brellion
