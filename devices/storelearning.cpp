// When the program began learning the network's devices, kept once for every later start.
#include "devicestore.h"
#include "storeparts.h"

namespace brellion {

std::optional<TUnixTime> TDeviceStore::LearningStart() const
{
    // A store from before the learning start, read as it is, has no such table.
    if (!Readable() || !HasTable("learning"))
        return std::nullopt;
    sqlite::TStatement select(*db_, "SELECT started FROM learning LIMIT 1");
    return select.Step() ? std::optional<TUnixTime>(select.Integer(0)) : std::nullopt;
}

TUnixTime TDeviceStore::KeepLearningStart(TUnixTime start)
{
    if (const std::optional<TUnixTime> kept = LearningStart())
        return *kept;
    if (ReadOnly())
        return start;
    storeparts::TDurable durable(*db_);
    sqlite::TStatement insert(*db_, "INSERT INTO learning (started) VALUES (?)");
    insert.Run(start);
    return start;
}

}  // namespace brellion
