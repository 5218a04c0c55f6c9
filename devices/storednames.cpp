#include "devicestore.h"
#include "historyerror.h"
#include "keepaside.h"
#include "storeparts.h"

namespace brellion {

using storeparts::Exists;

void MoveNamesIntoStore(TDeviceStore& store, const std::filesystem::path& namesFile)
{
    if (store.ReadOnly() || !Exists(namesFile))
        return;
    TDeviceNames names(namesFile);
    names.Load();
    std::vector<std::pair<std::uint64_t, TDeviceName>> entries;
    for (const auto& [mac, device] : names.Devices())
        entries.emplace_back(mac, *device);
    store.SaveNames(entries);
    try {
        KeepAside(namesFile, "imported");
    } catch (const THistoryError& error) {
        throw NamingTheFile(error, namesFile);
    }
}

TDeviceNames NamesFromStore(const TDeviceStore& store)
{
    TDeviceNames names;
    for (TStoredDevice& device : store.Devices())
        names.SetStored(device.MAC, std::move(device.Name));
    return names;
}

std::vector<TImportProblem> ImportNamesIntoStore(TDeviceStore& store, TDeviceNames& names,
                                                 const std::filesystem::path& file)
{
    TDeviceNames changed = names;
    std::vector<TImportProblem> problems = changed.ImportFile(file);
    if (!problems.empty())
        return problems;
    // An import sets entries or empties them, so every change is among the copy's entries and
    // the original's.
    std::vector<std::pair<std::uint64_t, TDeviceName>> entries;
    for (const auto& [mac, device] : changed.Devices())
        if (const TDeviceName* old = names.Find(mac); old == nullptr || *old != *device)
            entries.emplace_back(mac, *device);
    for (const auto& [mac, device] : names.Devices())
        if (changed.Find(mac) == nullptr)
            entries.emplace_back(mac, TDeviceName());
    store.SaveNames(entries);
    names = std::move(changed);
    return {};
}

}  // namespace brellion
