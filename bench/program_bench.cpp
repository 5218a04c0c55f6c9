#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

#include "benchsupport.h"
#include "datafile.h"

extern char** environ;

namespace brellion::bench {
namespace {

// The whole program in a folder of its own, with a capture script beside it that hands over a
// prepared listing, and a history to start from.
class TProgramFolder final {
public:
    TProgramFolder(std::size_t historyRecords, std::size_t listingLines)
    {
        std::filesystem::copy_file(BRELLION_PROGRAM, folder_ / "brellion");
        WriteFile(folder_ / "arp.bat", "#!/bin/sh\ncp listing.txt ArpCache.txt\n");
        std::filesystem::permissions(folder_ / "arp.bat", std::filesystem::perms::owner_all);
        WriteFile(folder_ / "listing.txt", Listing(listingLines, 1));
        // Four entries an address, the current one the listing's round 0.
        TMACList history;
        for (std::size_t i = 0; i < historyRecords / 4; ++i) {
            auto& item = history.Add(MACOf(i), {IPText(IPOf(i, 3)), 40000.0 + static_cast<double>(i)});
            for (std::size_t round : {2, 1, 0})
                item.IPs.AddIP(IPOf(i, round), 40001.0 + static_cast<double>(i));
        }
        TDataFile(folder_ / "history.start").SaveData(history);
    }

    // From starting the program to the first check's save of the history.
    double StartToFirstSave() const
    {
        const auto data = folder_ / "data.qtx";
        std::filesystem::copy_file(folder_ / "history.start", data, std::filesystem::copy_options::overwrite_existing);
        const ino_t before = Inode(data);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string folder = (folder_ / ".").string();
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> variables{"QT_QPA_PLATFORM=offscreen"};
        for (char** variable = environ; *variable != nullptr; ++variable)
            if (std::string_view(*variable).rfind("QT_QPA_PLATFORM=", 0) != 0)
                variables.emplace_back(*variable);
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
    const TProgramFolder large(100'000, 25'000);
    const TProgramFolder tiny(4, 1);
    TRatio ratio(state);
    for (auto _ : state) {
        ratio.Baseline([&] { tiny.StartToFirstSave(); });
        ratio.Work([&] { large.StartToFirstSave(); });
    }
    ratio.Report("program start to first save, 25,000 lines over 100,000 records", "the same with 4 records and 1 line",
                 2);
}
BENCHMARK(BM_StartToFirstSave)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brellion::bench

BRELLION_BENCH_MAIN()
