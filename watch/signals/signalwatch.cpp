#include "signalwatch.h"

#include <ctime>
#include <utility>

#include "presence.h"
#include "storewriter.h"

namespace brellion {

TSignalWatch::TSignalWatch(TStoreWriter& writer, QObject* parent) : QObject(parent), writer_(writer) {}

void TSignalWatch::Load(TSignalBook book)
{
    signals_ = std::move(book);
}

bool TSignalWatch::Heard(const THeardSignal& heard)
{
    switch (signals_.Hear(heard.MAC, heard.Signal)) {
    case TSignalBook::EHeard::Refused:
        return false;
    case TSignalBook::EHeard::Again:
        refreshed_.push_back(heard);
        return false;
    case TSignalBook::EHeard::New:
        break;
    }
    // Written within a moment, so that the many signals of one frame go together.
    TStoreBatch rows;
    rows.Signals.push_back(heard);
    writer_.Keep(std::move(rows), EDeviceChange::Signals);
    writer_.CommitSoon();
    return true;
}

void TSignalWatch::Checked(TUnixTime now)
{
    if (!refreshed_.empty() && now - lastWrite_ >= PresenceFlushSeconds)
        HandRefreshed(now);
}

void TSignalWatch::HandRefreshed(TUnixTime now)
{
    lastWrite_ = now;
    TStoreBatch rows;
    // A value replaced since it was heard again is no longer the device's, and stays gone.
    for (THeardSignal& heard : std::exchange(refreshed_, {}))
        if (signals_.Holds(heard.MAC, heard.Signal))
            rows.Signals.push_back(std::move(heard));
    if (!rows.Empty())
        writer_.Keep(std::move(rows));
}

void TSignalWatch::Finish()
{
    HandRefreshed(static_cast<TUnixTime>(std::time(nullptr)));
}

}  // namespace brellion
