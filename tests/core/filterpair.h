#pragma once

#include <cstdint>
#include <gtest/gtest.h>
#include <span>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace brellion::listen {

// A kernel filter on the receiving end of a local datagram pair: that end sees each datagram as a
// packet socket sees a packet, so the kernel's own run of the filter is tested without any privilege.
template <int (*Attach)(int socket)>
class TFilterPairTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, ends_), 0);
        ASSERT_EQ(Attach(ends_[1]), 0);
    }

    void TearDown() override
    {
        ::close(ends_[0]);
        ::close(ends_[1]);
    }

    // Whether the packet passes whole.
    bool Passes(std::span<const std::uint8_t> packet)
    {
        EXPECT_EQ(::send(ends_[0], packet.data(), packet.size(), 0), static_cast<ssize_t>(packet.size()));
        std::vector<std::uint8_t> received(packet.size() + 1);
        const ssize_t n = ::recv(ends_[1], received.data(), received.size(), MSG_DONTWAIT);
        if (n < 0)
            return false;
        received.resize(static_cast<std::size_t>(n));
        EXPECT_EQ(received, std::vector<std::uint8_t>(packet.begin(), packet.end()));
        return true;
    }

    // The end the filter is attached to.
    int Receiver() const { return ends_[1]; }

private:
    int ends_[2] = {-1, -1};
};

}  // namespace brellion::listen
