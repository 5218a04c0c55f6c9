#include "learningline.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

#include "watch.h"

namespace brellion {

// The context of the learning texts in the translations.
class TLearningLineText final {
    Q_DECLARE_TR_FUNCTIONS(TLearningLineText)
};

std::optional<TLearningLine> LearningLine(const TWatch& watch, TUnixTime now)
{
    const auto& learning = watch.Learning();
    if (!learning || !watch.LearningAt(now))
        return std::nullopt;
    const auto count = static_cast<int>(watch.DeviceCount());
    // English has no plural forms without a translation of its own.
    TLearningLine line{count == 1 ? TLearningLineText::tr("Learning this network: %n device so far", nullptr, count)
                                  : TLearningLineText::tr("Learning this network: %n devices so far", nullptr, count)};
    const TUnixTime end = learning->Start + static_cast<TUnixTime>(std::llround(DiscoveryDays * 86400));
    // Once a second past the end at the latest, and every hour on a clock that jumped back.
    line.RefreshMilliseconds = static_cast<int>(std::clamp<TUnixTime>(end - now, 0, 3600) * 1000 + 1000);
    return line;
}

}  // namespace brellion
