#pragma once

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string_view>
#include <vector>

#include "checkreport.h"
#include "datafile.h"
#include "datetime.h"
#include "listingmerge.h"
#include "maclist.h"

namespace brellion {

// The history with its files: the data file it is kept in and the capture listing that extends
// it, both in one folder, and what of it is not yet sorted or saved.
class TAddressHistory final {
public:
    explicit TAddressHistory(const std::filesystem::path& folder = {}, TDataFile::Sync sync = TDataFile::Sync::Durable);

    const TMACList& MACList() const { return macList_; }

    // Adds the data file's records; see TDataFile::LoadData for a file that cannot be read whole.
    void Load();

    // Runs the capture script in the working folder; touches no history, so it may run on a
    // thread of its own while the history is shown.
    static void RunCapture(std::stop_token stop);

    // Merges the capture listing and sorts the history, newest change first, when it gained an
    // entry or was never sorted since it was made. A read error leaves what was merged before it
    // to be sorted and saved by the next check.
    TCheckReport Check(const std::function<double()>& now = TLocalClock());

    // Every pair the last check's listing gave, in its order; none when it failed.
    const std::vector<TListedPair>& Listed() const { return listed_; }

    // IPs whose holders every check reports, in the listing's form (blanks to 15 characters).
    void WatchIPs(std::vector<IPText> ips) { watched_ = std::move(ips); }

    // Takes the address's items out of the history, to be saved by the next Save, and drops the
    // last listing, which points at them: the next check compares with none. Returns how many went.
    std::size_t Remove(std::string_view mac);

    // Saves the history when it holds anything not yet saved; a failed save is tried again on
    // the next call.
    void Save();
    bool Unsaved() const { return unsaved_; }

private:
    TMACList macList_;
    TDataFile dataFile_;
    std::filesystem::path captureFile_;
    std::vector<IPText> watched_;
    std::vector<TListedPair> listed_;
    // The last listing read, kept through failed checks for the next one to compare with.
    std::vector<TListedPair> heldOver_;
    // Both start set, so the first check sorts and saves whatever was loaded.
    bool unsorted_ = true;
    bool unsaved_ = true;
};

}  // namespace brellion
