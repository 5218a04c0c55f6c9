#pragma once

#include <QObject>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>

namespace brellion {

// Asks the resolver for the names of IPv4 addresses, a few at a time on threads of their own, as
// an answer may take the resolver's whole timeout.
class TReverseLookup final : public QObject {
    Q_OBJECT

public:
    using TLookup = std::function<std::string(std::uint32_t ip)>;
    static constexpr std::size_t MostInFlight = 4;

    explicit TReverseLookup(TLookup lookup, QObject* parent = nullptr);
    ~TReverseLookup() override;

    // Queues the device's address unless the device waits already.
    void Ask(std::uint64_t mac, std::uint32_t ip);
    bool Asking(std::uint64_t mac) const { return asking_.contains(mac); }

signals:
    // The name, empty for none.
    void Answered(quint64 mac, const QString& name);

private:
    struct TInbox;
    void StartNext();
    void Done(std::uint64_t mac, const std::string& name);

    TLookup lookup_;
    std::shared_ptr<TInbox> inbox_;
    std::deque<std::pair<std::uint64_t, std::uint32_t>> queue_;
    std::unordered_set<std::uint64_t> asking_;
    std::size_t inFlight_ = 0;
};

// The system resolver's name for the address (getnameinfo, names only), empty for none.
std::string SystemReverseLookup(std::uint32_t ip);

}  // namespace brellion
