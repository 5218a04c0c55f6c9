#pragma once

#include <QIcon>

#include "devicekind.h"

namespace brellion {

// The kind's icon from the theme by its freedesktop name ("phone", "printer", "video-display", ...),
// else the program's own drawing of it; none for an unknown kind.
QIcon KindIcon(EKind kind);

}  // namespace brellion
