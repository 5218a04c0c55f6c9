#include <memory>
#include <stdexcept>
#include <vector>

#include "benchsupport.h"
#include "signalbook.h"

namespace brellion::bench {
namespace {

constexpr std::size_t Devices = 100'000;
constexpr double TargetBytesPerDevice = 200;

// What a typical phone says of itself: its DHCP request list, vendor class and client identifier's
// form, and a service it announces.
const std::vector<TSignal> Typical{{ESignal::DhcpRequestList, "1,3,6,15,26,28,51,58,59,43,114,108"},
                                   {ESignal::DhcpVendorClass, "android-dhcp-14"},
                                   {ESignal::DhcpClientId, "ether"},
                                   {ESignal::MdnsService, "_googlecast._tcp"}};

std::uint64_t DeviceMAC(std::size_t device)
{
    // Spread as real devices' addresses are, not one after the other.
    return 0x025e00000000ull | ((device * 2654435761u) & 0xFFFFFFFF);
}

// The heap the book holds for each device beyond what the program held without it.
void BM_SignalBookHeap(benchmark::State& state)
{
    std::size_t held = 0;
    for (auto _ : state) {
        const std::size_t before = HeapInUse();
        auto book = std::make_unique<TSignalBook>();
        for (std::size_t device = 0; device < Devices; ++device)
            for (const TSignal& signal : Typical)
                book->Hear(DeviceMAC(device), signal);
        held = HeapInUse() - before;
        if (book->Devices() != Devices || book->Of(DeviceMAC(7)).size() != Typical.size())
            throw std::logic_error("the book lost signals");
        book.reset();
    }
    const double perDevice = static_cast<double>(held) / static_cast<double>(Devices);
    state.counters["held_MB"] = static_cast<double>(held) / 1e6;
    Record(state, {"heap held by TSignalBook, 100,000 devices of four signals each, per device", "the memory target",
                   perDevice, TargetBytesPerDevice, "B", perDevice / TargetBytesPerDevice, 1});
}
BENCHMARK(BM_SignalBookHeap)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brellion::bench

BRELLION_BENCH_MAIN()
