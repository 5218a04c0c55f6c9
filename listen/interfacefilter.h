#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brellion::listen {

// The interfaces the listener hears, by name; with none named, every one. The names are looked up
// again with each look for new interfaces, as one may come after the start or come back with
// another index.
class TInterfaceFilter final {
public:
    // False for a name no interface can have (IsInterfaceName).
    bool Add(std::string_view name);
    void Refresh();
    bool Admits(int index) const;
    bool Empty() const { return names_.empty(); }

private:
    std::vector<std::string> names_;
    std::vector<int> indices_;
};

}  // namespace brellion::listen
