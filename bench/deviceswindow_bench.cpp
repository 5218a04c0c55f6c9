#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QTableView>
#include <cstdlib>
#include <stdexcept>

#include "appsettings.h"
#include "datafile.h"
#include "desktop.h"
#include "devicetablemodel.h"
#include "largenetwork.h"

namespace brellion::bench {
namespace {

constexpr std::size_t Devices = 100'000;
constexpr std::size_t IPsEach = 10;
constexpr double TargetMilliseconds = 300;

// Counts the paints of the devices table's rows.
class TPaintCount final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter sits on the application and so sees the events of every widget. Qt paints a
        // table's rows on its viewport, a child of the table, so the name is looked for on the
        // parent.
        if (event->type() == QEvent::Paint && watched->parent() != nullptr &&
            watched->parent()->objectName() == QLatin1String("tvDevices"))
            ++Paints;
        // False lets the event go on to its receiver; true would swallow the paint being counted.
        return false;
    }

    int Paints = 0;
};

// Runs the events until done says so, or fails after a minute.
template <class Done>
void WaitFor(Done&& done, const char* what)
{
    const auto start = std::chrono::steady_clock::now();
    // The condition is tested before any waiting, so one that already holds returns at once. The
    // limit is checked only between rounds of events.
    while (!done()) {
        if (std::chrono::steady_clock::now() - start > std::chrono::minutes(1))
            throw std::runtime_error(std::string("waited a minute for ") + what);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
}

// A working folder with the history of a large network, its device store and a capture script
// that lists a quarter of it at its current IPs; each start begins from the same files.
class TNetworkFolder final {
public:
    TNetworkFolder()
    {
        WriteFile(folder_ / "arp.bat", "#!/bin/sh\ncp listing.txt ArpCache.txt\n");
        std::filesystem::permissions(folder_ / "arp.bat", std::filesystem::perms::owner_all);
        WriteFile(folder_ / "listing.txt", Listing(Devices / 4, 0));
        TMACList history;
        FillLargeHistory(history, Devices, IPsEach);
        TDataFile(folder_ / "history.start").SaveData(history);
        {
            // The store is closed at the end of this block, before Reset ever copies its file.
            TDeviceStore store(folder_ / "store.start");
            TLargeStore(Devices, IPsEach, static_cast<TUnixTime>(std::time(nullptr))).WriteTo(store);
        }
    }

    void Reset() const
    {
        const auto overwrite = std::filesystem::copy_options::overwrite_existing;
        std::filesystem::copy_file(folder_ / "history.start", folder_ / DataFileName.string(), overwrite);
        // SQLite keeps recent writes in these files beside the database. Left over from the
        // previous iteration, they would not belong to the fresh copy.
        for (const char* log : {"-wal", "-shm"})
            std::filesystem::remove(folder_ / (DeviceStoreFileName.string() + log));
        std::filesystem::copy_file(folder_ / "store.start", folder_ / DeviceStoreFileName.string(), overwrite);
    }

    QString Path() const { return QString::fromStdString(folder_.Path().string()); }

private:
    TTempFolder folder_;
};

// From asking for the Devices window to its first paint, once the program has started and made
// its first check over 100,000 devices.
void BM_OpenDevicesWindow(benchmark::State& state)
{
    const TNetworkFolder folder;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder.Path());
    std::vector<double> times;
    for (auto _ : state) {
        folder.Reset();
        AppSettings().clear();
        TStartSettings settings;
        // As in the tests: nobody is asked for the devices' names.
        settings.LookUpNames = false;
        TDesktop desktop(std::make_unique<TCollector>(folder.Path(), settings), TDesktopSettings{}, [] {});
        bool checked = false;
        QObject::connect(&desktop.Watch(), &TWatch::CheckFinished, [&] { checked = true; });
        desktop.Start(false);
        WaitFor([&] { return checked && desktop.Watch().Makers() != nullptr; }, "the first check");
        if (desktop.Watch().History().MACList().Count() != Devices)
            throw std::logic_error("the history did not load");

        TPaintCount paints;
        qApp->installEventFilter(&paints);
        const double seconds = TimeOf([&] {
            TDevicesWindow& devices = desktop.Devices();
            devices.show();
            QCoreApplication::processEvents();
        });
        qApp->removeEventFilter(&paints);
        if (paints.Paints == 0)
            throw std::logic_error("the Devices window was not painted");
        if (desktop.Devices().Model()->rowCount() != static_cast<int>(Devices))
            throw std::logic_error("the Devices window does not list every device");
        state.SetIterationTime(seconds);
        times.push_back(seconds);
    }
    QDir::setCurrent(previous);
    std::ranges::nth_element(times, times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2));
    const double median = times[times.size() / 2] * 1e3;
    Record(state, {"Devices window over 100,000 devices, made to first paint", "the time target", median,
                   TargetMilliseconds, "ms", median / TargetMilliseconds, 1});
}
BENCHMARK(BM_OpenDevicesWindow)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brellion::bench

int main(int argc, char** argv)
{
    // Off any display, the user's settings and session bus.
    const brellion::TTempFolder config;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    // Qt reads the platform when the application is made, so the variables have to be set before
    // this line. That is why this benchmark has its own main.
    QApplication application(argc, argv);
    return brellion::bench::RunAndSummarise(argc, argv);
}
