#pragma once

#include <set>
#include <vector>

namespace brellion::listen {

// Asks the kernel, for packet sockets, for all multicast on every interface, since a card drops
// frames to groups this machine is not in: the interfaces there when a socket is added, and at each
// refresh those that came since. Not promiscuous mode: unicast for other hosts stays out. The
// memberships belong to the sockets, so they end with them however the process ends, and an
// interface that goes takes its own with it.
class TAllMulticast final {
public:
    void Add(int socket);
    // A socket about to be closed, so that its number is never asked for again.
    void Forget(int socket);
    // Asks every socket for the interfaces that came since the last look.
    void Refresh();

private:
    static std::set<unsigned> Interfaces();
    static void Ask(int socket, unsigned interface);

    std::vector<int> sockets_;
    std::set<unsigned> asked_;
};

}  // namespace brellion::listen
