#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "maclist.h"
#include "recognition.h"

namespace brellion {

// What an export writes of each device of a history, recognised on helper threads a share at a
// time in the history's order while the rows are written: recognising is most of the export's
// work beyond writing. The lookup must only read.
class TKindColumns final {
public:
    using TFormat = void (*)(std::string& out, const TRecognition& recognised);

    // Without a recognition nothing is recognised and no thread starts.
    TKindColumns(const TMACList& history, const TRecognitionLookup& recognition, TFormat format);
    TKindColumns(const TKindColumns&) = delete;
    TKindColumns& operator=(const TKindColumns&) = delete;

    // Appends the device's columns once recognised, raising what its recognition raised; false,
    // appending nothing, without a recognition.
    bool Append(std::string& out, std::size_t device);

private:
    void Help(const std::stop_token& stop);

    const TMACList& history_;
    const TRecognitionLookup& recognition_;
    TFormat format_;
    std::vector<std::string> columns_;
    // Per share of devices: whether its columns are written.
    std::vector<std::atomic<bool>> ready_;
    std::atomic<std::size_t> next_ = 0;
    std::atomic<bool> failed_ = false;
    std::mutex mutex_;
    std::exception_ptr failure_;
    // Last, so that the helpers stop before what they use goes.
    std::vector<std::jthread> helpers_;
};

}  // namespace brellion
