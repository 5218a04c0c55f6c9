#include "addresshistory.h"

#include "arpscript.h"
#include "capture.h"

namespace brellion {

TAddressHistory::TAddressHistory(const std::filesystem::path& folder, TDataFile::Sync sync)
    : dataFile_(folder / DataFileName, sync),
      captureFile_(folder / ArpCacheFile)
{
}

void TAddressHistory::Load()
{
    dataFile_.LoadData(macList_);
}

void TAddressHistory::RunCapture(std::stop_token stop)
{
    RunArpScript(ArpScriptTimeLimit, std::move(stop));
}

TCheckReport TAddressHistory::Check(const std::function<double()>& now)
{
    TCheckReport report;
    std::vector<TListedPair> previous = listed_.empty() ? std::move(heldOver_) : std::move(listed_);
    listed_.clear();
    heldOver_.clear();
    try {
        listed_ = ReadArpCache(macList_, report, captureFile_, now, watched_, previous);
    } catch (...) {
        heldOver_ = std::move(previous);
        if (report.Added())
            unsorted_ = unsaved_ = true;
        throw;
    }
    if (report.Added())
        unsorted_ = unsaved_ = true;
    if (unsorted_) {
        macList_.Sort();
        unsorted_ = false;
        report.Sorted = true;
    }
    return report;
}

std::size_t TAddressHistory::Remove(std::string_view mac)
{
    const std::size_t removed = macList_.Remove(mac);
    if (removed > 0) {
        listed_.clear();
        heldOver_.clear();
        unsaved_ = true;
    }
    return removed;
}

void TAddressHistory::Save()
{
    if (!unsaved_)
        return;
    dataFile_.SaveData(macList_);
    unsaved_ = false;
}

}  // namespace brellion
