#include "hostname.h"

#include "outsidetext.h"

namespace brellion::listen {

std::string CleanName(std::string_view raw)
{
    return CleanOutsideText(raw, MaxNameSize);
}

}  // namespace brellion::listen
