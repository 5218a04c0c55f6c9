#pragma once

#include <QString>

#include "ipentry.h"
#include "qttext.h"

namespace brellion {

// A line of the IP list: the IP as held, blanks included, one blank, then the date-time text.
QString DetailLine(const TIPEntry& entry);

}  // namespace brellion
