#pragma once

#include <QObject>
#include <vector>

#include "devicestore.h"
#include "signalbook.h"

namespace brellion {

class TStoreWriter;

// Keeps what devices say of what they are, as the listener hears it. A new or changed signal
// reaches the store within a moment, so that `brellion --signals` shows it; refreshed times go
// at most once a presence flush.
class TSignalWatch final : public QObject {
    Q_OBJECT

public:
    explicit TSignalWatch(TStoreWriter& writer, QObject* parent = nullptr);

    // Takes the signals read from the store.
    void Load(TSignalBook book);
    const TSignalBook& Signals() const { return signals_; }

    // True when the signal changed what the device is said to be.
    bool Heard(const THeardSignal& heard);
    // After a check: hands over the refreshed times when a flush is due.
    void Checked(TUnixTime now);
    // Hands over what waits, as the program ends.
    void Finish();

private:
    void HandRefreshed(TUnixTime now);

    TStoreWriter& writer_;
    TSignalBook signals_;
    // Signals heard again since they were last handed over, each at most once a seen interval.
    std::vector<THeardSignal> refreshed_;
    TUnixTime lastWrite_ = 0;
};

}  // namespace brellion
