#include "mqttjournal.h"

#include "devicestore.h"
#include "historyerror.h"

namespace brellion {

TMQTTJournal::TMQTTJournal(TDeviceStore& store, std::string broker, std::size_t unpublished)
    : store_(store),
      broker_(std::move(broker))
{
    if (const std::optional<std::int64_t> cursor = store_.MQTTCursor(broker_)) {
        sent_ = saved_ = *cursor;
        return;
    }
    // The journal from before the broker was set is not sent to it.
    sent_ = store_.LastEventId(unpublished);
    store_.SaveMQTTCursor(broker_, sent_);
    saved_ = sent_;
}

std::vector<TJournalEvent> TMQTTJournal::Next(std::size_t count) const
{
    return store_.EventsAfter(sent_, count);
}

void TMQTTJournal::Sent(std::int64_t id, std::optional<int> mid)
{
    sent_ = id;
    if (mid) {
        inFlight_.insert(id);
        byMessage_[*mid] = id;
    }
    Save();
}

void TMQTTJournal::Acknowledged(std::span<const int> mids)
{
    for (const int mid : mids)
        if (const auto found = byMessage_.find(mid); found != byMessage_.end()) {
            inFlight_.erase(found->second);
            byMessage_.erase(found);
        }
    Save();
}

void TMQTTJournal::Bound(std::size_t limit)
{
    const std::int64_t waiting = store_.CountEventsAfter(sent_);
    if (waiting <= static_cast<std::int64_t>(limit))
        return;
    skipped_ += static_cast<std::uint64_t>(waiting) - limit;
    sent_ = store_.LastEventId(limit);
    Save();
}

std::int64_t TMQTTJournal::Waiting() const
{
    return static_cast<std::int64_t>(inFlight_.size()) + store_.CountEventsAfter(sent_);
}

void TMQTTJournal::Save()
{
    const std::int64_t cursor = Cursor();
    if (cursor == saved_)
        return;
    try {
        store_.SaveMQTTCursor(broker_, cursor);
        saved_ = cursor;
    } catch (const THistoryError&) {
        // A busy store takes it with the next acknowledgement; until then a restart sends more again.
    }
}

}  // namespace brellion
