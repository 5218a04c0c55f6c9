#include "kindcolumns.h"

#include <algorithm>

#include "macaddress.h"

namespace brellion {
namespace {

constexpr std::size_t Share = 1024;
constexpr std::size_t MostHelpers = 4;

}  // namespace

TKindColumns::TKindColumns(const TMACList& history, const TRecognitionLookup& recognition, TFormat format)
    : history_(history),
      recognition_(recognition),
      format_(format),
      columns_(recognition ? history.Count() : 0),
      ready_((columns_.size() + Share - 1) / Share)
{
    const std::size_t helpers = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, MostHelpers);
    for (std::size_t i = 0; i < std::min(helpers, ready_.size()); ++i)
        helpers_.emplace_back([this](std::stop_token stop) { Help(stop); });
}

bool TKindColumns::Append(std::string& out, std::size_t device)
{
    if (device >= columns_.size())
        return false;
    std::atomic<bool>& ready = ready_[device / Share];
    ready.wait(false);
    if (failed_.load()) {
        const std::lock_guard lock(mutex_);
        std::rethrow_exception(failure_);
    }
    out += columns_[device];
    return true;
}

void TKindColumns::Help(const std::stop_token& stop)
{
    for (std::size_t share = next_++; share < ready_.size() && !stop.stop_requested(); share = next_++) {
        try {
            for (std::size_t i = share * Share; i < std::min(columns_.size(), (share + 1) * Share); ++i)
                if (const auto mac = ParseMAC(history_[i].MAC().View()))
                    format_(columns_[i], recognition_(*mac));
                else
                    format_(columns_[i], TRecognition());
        } catch (...) {
            const std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
            failed_ = true;
        }
        ready_[share] = true;
        ready_[share].notify_all();
    }
}

}  // namespace brellion
