#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

#include "datafile.h"
#include "largenetwork.h"

// POSIX leaves it to the program to declare this.
extern char** environ;

namespace brellion::bench {
namespace {

// Four entries an address, the current one the listing's round 0.
void FillFourEach(TMACList& history, std::size_t records)
{
    // 100,000 records make 25,000 addresses; a remainder of the division by four is dropped.
    for (std::size_t i = 0; i < records / 4; ++i) {
        // The first entry is round 3 and the loop adds 2, 1 and 0, so round 0 comes last.
        auto& item = history.Add(MACOf(i), {IPText(IPOf(i, 3)), 40000.0 + static_cast<double>(i)});
        for (std::size_t round : {2, 1, 0})
            item.IPs.AddIP(IPOf(i, round), 40001.0 + static_cast<double>(i));
    }
}

// The whole program in a folder of its own, with a capture script beside it that hands over a
// prepared listing, and a history and a device store to start from.
class TProgramFolder final {
public:
    TProgramFolder(const TMACList& history, std::size_t listingLines, const std::filesystem::path& store)
    {
        std::filesystem::copy_file(BRELLION_PROGRAM, folder_ / "brellion");
        WriteFile(folder_ / "arp.bat", "#!/bin/sh\ncp listing.txt ArpCache.txt\n");
        // The script is written as a plain file and needs the execute bit before it can be run.
        std::filesystem::permissions(folder_ / "arp.bat", std::filesystem::perms::owner_all);
        WriteFile(folder_ / "listing.txt", Listing(listingLines, 1));
        TDataFile(folder_ / "history.start").SaveData(history);
        std::filesystem::copy_file(store, folder_ / "store.start");
    }

    // From starting the program to the first check's save of the history, in seconds: the copies
    // made before and the end of the program after are not part of it.
    double StartToFirstSave() const
    {
        const auto data = folder_ / "data.qtx";
        std::filesystem::copy_file(folder_ / "history.start", data, std::filesystem::copy_options::overwrite_existing);
        const ino_t before = Inode(data);
        // Each start finds the store as it was made.
        const auto store = folder_ / DeviceStoreFileName.string();
        for (const char* log : {"-wal", "-shm"})
            std::filesystem::remove(store.string() + log);
        std::filesystem::copy_file(folder_ / "store.start", store, std::filesystem::copy_options::overwrite_existing);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string folder = (folder_ / ".").string();
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // Settings and data of the folder's own, and no session bus: the start measured is the same
        // on every machine, and nothing of the user's is read or changed.
        const std::vector<std::string> own{
            "QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + (folder_ / "config").string(),
            "XDG_DATA_HOME=" + (folder_ / "share").string(), "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus"};
        std::vector<std::string> variables = own;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string_view text(*variable);
            if (std::ranges::none_of(
                    own, [&](const std::string& set) { return text.starts_with(set.substr(0, set.find('=') + 1)); }))
                variables.emplace_back(*variable);
        }
        std::vector<char*> envp;
        for (auto& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        std::string program = (folder_ / "brellion").string();
        char* argv[] = {program.data(), nullptr};

        pid_t pid = 0;
        const auto start = std::chrono::steady_clock::now();
        if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0)
            throw std::runtime_error("cannot start " + program);
        while (Inode(data) == before && std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const double seconds = Seconds(std::chrono::steady_clock::now() - start);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        posix_spawn_file_actions_destroy(&actions);
        if (Inode(data) == before)
            throw std::runtime_error("the program saved nothing within a minute");
        return seconds;
    }

private:
    static ino_t Inode(const std::filesystem::path& path)
    {
        struct stat status {};
        return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
    }

    TTempFolder folder_;
};

void BM_StartToFirstSave(benchmark::State& state)
{
    TMACList largeHistory;
    FillFourEach(largeHistory, 100'000);
    TMACList tinyHistory;
    FillFourEach(tinyHistory, 4);
    // Each start finds an empty store, as every start after the first does.
    const TTempFolder stores;
    {
        const TDeviceStore empty(stores / "empty.sqlite");
    }
    const TProgramFolder large(largeHistory, 25'000, stores / "empty.sqlite");
    const TProgramFolder tiny(tinyHistory, 1, stores / "empty.sqlite");
    TRatio ratio(state);
    for (auto _ : state) {
        ratio.BaselineTime(tiny.StartToFirstSave());
        ratio.WorkTime(large.StartToFirstSave());
    }
    ratio.Report("program start to first save, 25,000 lines over 100,000 records", "the same with 4 records and 1 line",
                 2);
}
BENCHMARK(BM_StartToFirstSave)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

// The same over a history of 1,000,000 records, as a large site's program starts.
void BM_StartToFirstSaveMillion(benchmark::State& state)
{
    TMACList largeHistory;
    FillFourEach(largeHistory, 1'000'000);
    TMACList tinyHistory;
    FillFourEach(tinyHistory, 4);
    const TTempFolder stores;
    {
        const TDeviceStore empty(stores / "empty.sqlite");
    }
    const TProgramFolder large(largeHistory, 65'536, stores / "empty.sqlite");
    const TProgramFolder tiny(tinyHistory, 1, stores / "empty.sqlite");
    TRatio ratio(state);
    for (auto _ : state) {
        ratio.BaselineTime(tiny.StartToFirstSave());
        ratio.WorkTime(large.StartToFirstSave());
    }
    ratio.Report("program start to first save, 65,536 lines over 1,000,000 records",
                 "the same with 4 records and 1 line", 4);
}
BENCHMARK(BM_StartToFirstSaveMillion)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

// The same start over a network of 100,000 devices whose presence the store knows, against one
// whose store is empty; the stores are made once, through the store's own writes.
void BM_StartWithLargeStore(benchmark::State& state)
{
    constexpr std::size_t Devices = 100'000;
    constexpr std::size_t IPsEach = 10;
    const TTempFolder stores;
    {
        TDeviceStore empty(stores / "empty.sqlite");
        TDeviceStore full(stores / "full.sqlite");
        TLargeStore(Devices, IPsEach, static_cast<TUnixTime>(std::time(nullptr))).WriteTo(full);
    }
    TMACList history;
    FillLargeHistory(history, Devices, IPsEach);
    const TProgramFolder withStore(history, Devices / 4, stores / "full.sqlite");
    const TProgramFolder emptyStore(history, Devices / 4, stores / "empty.sqlite");
    TRatio ratio(state);
    for (auto _ : state) {
        ratio.BaselineTime(emptyStore.StartToFirstSave());
        ratio.WorkTime(withStore.StartToFirstSave());
    }
    ratio.Report("program start to first save, store of 1,000,000 sightings", "the same with an empty device store",
                 1.3);
}
BENCHMARK(BM_StartWithLargeStore)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brellion::bench

BRELLION_BENCH_MAIN()
