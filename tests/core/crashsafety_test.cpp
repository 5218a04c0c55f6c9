#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "datafile.h"
#include "testsupport.h"

namespace brellion {
namespace {

using Clock = std::chrono::steady_clock;

// A child saves two large histories in turn until it is killed.
[[noreturn]] void SaveForever(const std::filesystem::path& path, const TMACList& first, const TMACList& second)
{
    // No exception may leave the child, which would then run on into its copy of the test program.
    // _exit also skips the exit handlers and stream buffers inherited from the parent.
    try {
        TDataFile file(path);
        for (;;) {
            file.SaveData(first);
            file.SaveData(second);
        }
    } catch (...) {
        ::_exit(1);
    }
}

TEST(CrashSafetyTest, AKilledSaveLeavesTheOldOrTheNewFileWhole)
{
    TTempFolder folder;
    const auto path = folder / "data.qtx";
    // Of different sizes, so that a stub or a mix of the two cannot pass for either.
    TMACList older;
    TMACList newer;
    FillHistory(older, "02-00-00-00-", 1600, 5, 45000);
    FillHistory(newer, "02-00-00-00-", 2000, 5, 46000);

    TDataFile file(path);
    const auto start = Clock::now();
    // This save is the one timed. The older history is saved last, so the first child starts from
    // the older file.
    file.SaveData(newer);
    const auto saveTime = Clock::now() - start;
    const std::string newerBytes = ReadFile(path);
    file.SaveData(older);
    const std::string olderBytes = ReadFile(path);

    std::mt19937 random(std::random_device{}());
    // With a save of 2 ms, the kill comes 0 to 6 ms after the fork.
    std::uniform_int_distribution<long> moment(
        0, std::chrono::duration_cast<std::chrono::microseconds>(3 * saveTime).count());
    int kills = 0;
    int killedMidSave = 0;
    // At least 10 kills are made however slow the machine is; after that, 3 seconds or 60 kills
    // end the loop.
    for (const auto end = Clock::now() + std::chrono::seconds(3); kills < 10 || (Clock::now() < end && kills < 60);) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            SaveForever(path, newer, older);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the saving child failed by itself";
        ++kills;

        const std::string bytes = ReadFile(path);
        ASSERT_TRUE(bytes == olderBytes || bytes == newerBytes)
            << "after kill " << kills << " the file holds " << bytes.size() << " bytes, neither history";
        TMACList loaded;
        TDataFile(path).LoadData(loaded);
        // A record takes 48 bytes, so a file of 96 bytes must load as 2 entries.
        ASSERT_EQ(EntryCount(loaded), bytes.size() / 48);

        // A kill during a save leaves its temporary file behind.
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            if (entry.path() != path) {
                // Removed so that the next round counts only what its own kill left.
                std::filesystem::remove(entry.path());
                ++killedMidSave;
            }
    }
    EXPECT_GT(killedMidSave, 0) << "no kill came during a save, so nothing was shown";
    RecordProperty("kills", kills);
    RecordProperty("killedMidSave", killedMidSave);
    RecordProperty("saveMicroseconds", std::chrono::duration_cast<std::chrono::microseconds>(saveTime).count());
}

}  // namespace
}  // namespace brellion
