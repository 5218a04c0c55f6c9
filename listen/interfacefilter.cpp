#include "interfacefilter.h"

#include <algorithm>
#include <net/if.h>

#include "protocol.h"

namespace brellion::listen {

bool TInterfaceFilter::Add(std::string_view name)
{
    if (!IsInterfaceName(name))
        return false;
    names_.emplace_back(name);
    Refresh();
    return true;
}

void TInterfaceFilter::Refresh()
{
    indices_.clear();
    for (const std::string& name : names_)
        if (const unsigned index = ::if_nametoindex(name.c_str()); index != 0)
            indices_.push_back(static_cast<int>(index));
}

bool TInterfaceFilter::Admits(int index) const
{
    return names_.empty() || std::find(indices_.begin(), indices_.end(), index) != indices_.end();
}

}  // namespace brellion::listen
