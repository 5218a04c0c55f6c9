/*
 * Remembers when each pair was last told. Due only asks and Tell only records, so the caller joins
 * the two.
 */
#include "toldpairs.h"

namespace brellion::listen {

bool TToldPairs::Due(const TNeighbourSighting& pair, TClock::time_point now) const
{
    const auto told = told_.find(TKey{pair.IP, pair.MAC});
    return told == told_.end() || now - told->second > interval_;
}

bool TToldPairs::Tell(const TNeighbourSighting& pair, TClock::time_point now)
{
    const TKey key{pair.IP, pair.MAC};
    if (const auto told = told_.find(key); told != told_.end()) {
        told->second = now;
        return true;
    }
    // A full table still renews the pairs it knows; Expire makes room for others.
    if (told_.size() >= most_)
        return false;
    told_.emplace(key, now);
    return true;
}

void TToldPairs::Expire(TClock::time_point now)
{
    // The same test as in Due, so forgetting a pair changes no answer.
    std::erase_if(told_, [this, now](const auto& told) { return now - told.second > interval_; });
}

}  // namespace brellion::listen
