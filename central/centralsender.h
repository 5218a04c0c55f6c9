#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace brellion {

// How long the sender waits after a failure: from the first to the last, doubling between.
inline constexpr std::chrono::seconds FirstRetry{1};
inline constexpr std::chrono::seconds LastRetry{60};
// Outbox entries per transaction.
inline constexpr std::size_t SendBatch = 1000;

// Sends the device store's outbox to the central store on a thread of its own, with its own
// connections to both, so that nobody else ever waits for the database: the whole store first,
// then the changes in the order they were made, each batch in one transaction and dropped from the
// outbox only once committed. While the database cannot be reached or refuses, the outbox keeps
// everything and the sender tries again after 1 s, 2 s, ... up to a minute. An open connection left
// idle is asked every few seconds whether the server still answers.
class TCentralSender final {
public:
    // Told on the sender's thread what keeps it from sending, each time that changes; empty once it
    // sends again.
    using TReport = std::function<void(const std::string& problem)>;

    // Raises a THistoryError for a connection string that carries a password. lastRetry is the
    // longest wait between tries.
    TCentralSender(std::string conninfo, std::string site, std::filesystem::path store, TReport report = {},
                   std::chrono::milliseconds lastRetry = LastRetry);
    ~TCentralSender();
    TCentralSender(const TCentralSender&) = delete;
    TCentralSender& operator=(const TCentralSender&) = delete;

    // Something was written: look at the outbox now rather than at the next poll.
    void Wake();

private:
    void Run(std::stop_token stop);
    // Waits for a wake, the stop or the time; false once stopped.
    bool Wait(std::stop_token& stop, std::chrono::milliseconds time);
    void Report(const std::string& problem);

    std::string conninfo_;
    std::chrono::milliseconds lastRetry_;
    std::string site_;
    std::filesystem::path store_;
    TReport report_;
    std::string problem_;
    std::mutex mutex_;
    std::condition_variable_any woken_;
    bool wake_ = false;
    // Last, so that it ends before the members it uses go.
    std::jthread thread_;
};

}  // namespace brellion
