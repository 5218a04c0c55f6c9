#pragma once

#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "listing.h"

namespace brellion::listen {

// Writes ArpSeen.txt on a thread of its own from a copy of the table's rows, so that the thread that
// drains the receive rings goes on while a large listing is written. One write at a time; its end
// makes a descriptor readable for the listener's wait.
class TListingWriter final {
public:
    TListingWriter();
    TListingWriter(const TListingWriter&) = delete;
    TListingWriter& operator=(const TListingWriter&) = delete;
    ~TListingWriter();

    // Starts writing the rows, each interface named as given; not while a write runs.
    void Start(std::vector<TSighting> rows, std::map<int, TInterface> interfaces);
    bool Busy() const { return thread_.joinable(); }
    // Readable once the running write has ended.
    int Ended() const { return ended_; }
    // The running write's result once it has ended: 0, or the errno it failed with.
    std::optional<int> Take();

private:
    int ended_ = -1;
    int error_ = 0;
    std::thread thread_;
};

}  // namespace brellion::listen
