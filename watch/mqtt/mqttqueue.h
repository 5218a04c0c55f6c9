#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <string>
#include <unordered_map>

#include "mqttmessages.h"

namespace brellion {

// The most events that wait for the broker: in the queue, or the newest of the journal's after an outage.
inline constexpr std::size_t MQTTQueuedEvents = 10000;
inline constexpr std::size_t MQTTQueuedStates = 10000;

// What waits for the broker outside the store's journal, bounded: a retained message replaces the
// one waiting for its topic, since only the newest state matters, and the oldest state goes first
// when the states are full; events are kept up to their cap, the oldest dropped and counted past
// it. Messages leave in the order they came.
class TMQTTQueue final {
public:
    explicit TMQTTQueue(std::size_t eventCap = MQTTQueuedEvents, std::size_t stateCap = MQTTQueuedStates)
        : eventCap_(eventCap),
          stateCap_(stateCap)
    {
    }

    void Push(TMQTTMessage message);
    // The message that goes next, if any.
    const TMQTTMessage* Front() const;
    void Pop();
    bool Empty() const { return events_.empty() && states_.empty(); }
    std::size_t Size() const { return events_.size() + states_.size(); }
    // Events dropped since the queue began.
    std::uint64_t DroppedEvents() const { return droppedEvents_; }

private:
    struct TEntry {
        std::uint64_t Order = 0;
        TMQTTMessage Message;
    };
    bool EventFirst() const;

    std::size_t eventCap_;
    std::size_t stateCap_;
    std::uint64_t next_ = 0;
    std::uint64_t droppedEvents_ = 0;
    std::deque<TEntry> events_;
    std::list<TEntry> states_;
    std::unordered_map<std::string, std::list<TEntry>::iterator> byTopic_;
};

}  // namespace brellion
