/*
 * Joins an IP entry's two texts, each decoded separately, into one line.
 */
#include "detailline.h"

#include "datetime.h"

namespace brellion {

QString DetailLine(const TIPEntry& entry)
{
    return FromShortText(entry.IP.View()) + u' ' + QString::fromLocal8Bit(DateTimeToStr(entry.Time));
}

}  // namespace brellion
