#include "reverselookup.h"

#include <arpa/inet.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

namespace brellion {

// Where a lookup's thread hands its answer: the watch may be gone by then.
struct TReverseLookup::TInbox {
    std::mutex Lock;
    TReverseLookup* Target = nullptr;
};

TReverseLookup::TReverseLookup(TLookup lookup, QObject* parent)
    : QObject(parent),
      lookup_(std::move(lookup)),
      inbox_(std::make_shared<TInbox>())
{
    inbox_->Target = this;
}

TReverseLookup::~TReverseLookup()
{
    // A lookup still running finishes on its own and finds nobody to tell.
    const std::lock_guard lock(inbox_->Lock);
    inbox_->Target = nullptr;
}

void TReverseLookup::Ask(std::uint64_t mac, std::uint32_t ip)
{
    if (!asking_.insert(mac).second)
        return;
    queue_.emplace_back(mac, ip);
    StartNext();
}

void TReverseLookup::StartNext()
{
    while (inFlight_ < MostInFlight && !queue_.empty()) {
        const auto [mac, ip] = queue_.front();
        queue_.pop_front();
        ++inFlight_;
        std::thread([lookup = lookup_, inbox = inbox_, mac = mac, ip = ip] {
            std::string name = lookup(ip);
            const std::lock_guard lock(inbox->Lock);
            if (inbox->Target != nullptr)
                QMetaObject::invokeMethod(
                    inbox->Target, [target = inbox->Target, mac, name = std::move(name)] { target->Done(mac, name); },
                    Qt::QueuedConnection);
        }).detach();
    }
}

void TReverseLookup::Done(std::uint64_t mac, const std::string& name)
{
    --inFlight_;
    asking_.erase(mac);
    emit Answered(mac, QString::fromUtf8(name));
    StartNext();
}

std::string SystemReverseLookup(std::uint32_t ip)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(ip);
    char name[NI_MAXHOST];
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof address, name, sizeof name, nullptr, 0,
                      NI_NAMEREQD) != 0)
        return {};
    return name;
}

}  // namespace brellion
