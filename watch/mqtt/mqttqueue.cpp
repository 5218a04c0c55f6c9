#include "mqttqueue.h"

namespace brellion {

void TMQTTQueue::Push(TMQTTMessage message)
{
    if (!message.Retained) {
        if (eventCap_ == 0) {
            ++droppedEvents_;
            return;
        }
        if (events_.size() == eventCap_) {
            events_.pop_front();
            ++droppedEvents_;
        }
        events_.push_back({next_++, std::move(message)});
        return;
    }
    if (const auto found = byTopic_.find(message.Topic); found != byTopic_.end()) {
        states_.erase(found->second);
        byTopic_.erase(found);
    } else if (states_.size() == stateCap_) {
        if (stateCap_ == 0)
            return;
        byTopic_.erase(states_.front().Message.Topic);
        states_.pop_front();
    }
    std::string topic = message.Topic;
    states_.push_back({next_++, std::move(message)});
    byTopic_.emplace(std::move(topic), std::prev(states_.end()));
}

bool TMQTTQueue::EventFirst() const
{
    if (events_.empty())
        return false;
    return states_.empty() || events_.front().Order < states_.front().Order;
}

const TMQTTMessage* TMQTTQueue::Front() const
{
    if (Empty())
        return nullptr;
    return EventFirst() ? &events_.front().Message : &states_.front().Message;
}

void TMQTTQueue::Pop()
{
    if (Empty())
        return;
    if (EventFirst()) {
        events_.pop_front();
        return;
    }
    byTopic_.erase(states_.front().Message.Topic);
    states_.pop_front();
}

}  // namespace brellion
