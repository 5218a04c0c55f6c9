#include "kindchanges.h"

#include <utility>

namespace brellion {

void TKindChanges::Record(std::uint64_t mac, EKind kind)
{
    if (kind != EKind::Unknown)
        kinds_[mac] = kind;
}

std::optional<EKind> TKindChanges::Note(std::uint64_t mac, EKind kind)
{
    if (kind == EKind::Unknown)
        return std::nullopt;
    const auto [known, first] = kinds_.try_emplace(mac, kind);
    const EKind was = std::exchange(known->second, kind);
    if (first || KindClassOf(was) == KindClassOf(kind))
        return std::nullopt;
    return was;
}

}  // namespace brellion
