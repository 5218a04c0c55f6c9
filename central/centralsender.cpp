#include "centralsender.h"

#include <memory>

#include "centralstore.h"
#include "historyerror.h"
#include "outbox.h"
#include "postgres.h"

namespace brellion {
namespace {

// How often the outbox is looked at without a wake.
constexpr std::chrono::milliseconds Poll{1000};
// An idle connection is asked this often whether the server still answers, and waits this long, so
// that a silent server is told of within 15 s even with nothing to send.
constexpr std::chrono::seconds PingEvery{5};
constexpr std::chrono::seconds PingWait{5};

}  // namespace

TCentralSender::TCentralSender(std::string conninfo, std::string site, std::filesystem::path store, TReport report,
                               std::chrono::milliseconds lastRetry)
    : conninfo_(std::move(conninfo)),
      lastRetry_(lastRetry),
      site_(std::move(site)),
      store_(std::move(store)),
      report_(std::move(report))
{
    pg::CheckConnectionString(conninfo_);
    thread_ = std::jthread([this](std::stop_token stop) { Run(std::move(stop)); });
}

TCentralSender::~TCentralSender()
{
    // The stop also ends a running wait, as both waits take the token; the thread is joined when
    // its member goes.
    thread_.request_stop();
}

void TCentralSender::Wake()
{
    {
        const std::lock_guard lock(mutex_);
        wake_ = true;
    }
    woken_.notify_one();
}

bool TCentralSender::Wait(std::stop_token& stop, std::chrono::milliseconds time)
{
    std::unique_lock lock(mutex_);
    woken_.wait_for(lock, stop, time, [&] { return wake_; });
    // A wake set while the thread was busy makes the next wait return at once, and several such
    // wakes count as one.
    wake_ = false;
    return !stop.stop_requested();
}

void TCentralSender::Report(const std::string& problem)
{
    if (problem == problem_)
        return;
    problem_ = problem;
    if (report_)
        report_(problem);
}

void TCentralSender::Run(std::stop_token stop)
{
    std::unique_ptr<TOutbox> outbox;
    std::unique_ptr<TCentralStore> central;
    std::chrono::milliseconds retry = FirstRetry;
    auto contact = std::chrono::steady_clock::now();
    while (!stop.stop_requested()) {
        try {
            if (!outbox) {
                // The watch makes the store soon after the start.
                if (std::error_code error; !std::filesystem::exists(store_, error)) {
                    if (!Wait(stop, Poll))
                        return;
                    continue;
                }
                try {
                    outbox = std::make_unique<TOutbox>(store_);
                } catch (const THistoryError& error) {
                    // An older store, which the watch brings up to date as it opens it.
                    if (error.Code() != std::errc::resource_unavailable_try_again)
                        throw;
                    if (!Wait(stop, Poll))
                        return;
                    continue;
                }
                outbox->Enable();
            }
            const TCentralBatch batch = outbox->Next(SendBatch);
            if (batch.Empty()) {
                if (central && std::chrono::steady_clock::now() - contact >= PingEvery) {
                    central->Connection().Ping(PingWait);
                    contact = std::chrono::steady_clock::now();
                }
                if (!Wait(stop, Poll))
                    return;
                continue;
            }
            if (!central)
                central = std::make_unique<TCentralStore>(conninfo_, site_, stop);
            central->Send(batch);
            contact = std::chrono::steady_clock::now();
            outbox->Done(batch);
            retry = FirstRetry;
            Report({});
        } catch (const std::exception& error) {
            // Both connections are made anew: either may be the one that failed.
            central.reset();
            outbox.reset();
            Report(error.what());
            {
                std::unique_lock lock(mutex_);
                if (woken_.wait_for(lock, stop, retry, [] { return false; }); stop.stop_requested())
                    return;
            }
            retry = std::min(retry * 2, lastRetry_);
        }
    }
}

}  // namespace brellion
