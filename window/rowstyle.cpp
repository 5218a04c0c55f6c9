/*
 * Judges an address row by its IP count and last change, with times counted in days.
 */
#include "rowstyle.h"

namespace brellion {

TRowStyle RowStyle(const TIPList& list, double now)
{
    return {list.Count() > 1, list.LastTime() > now - 1.0};
}

}  // namespace brellion
