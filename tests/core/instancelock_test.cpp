#include "instancelock.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "testsupport.h"

namespace brellion {
namespace {

struct PlantedLockCase {
    const char* name;
    // Lays out what another user left in the shared folder, in the folder given.
    std::function<void(const std::filesystem::path&)> plant;
    std::string problem;  // empty when the folder is locked as usual
    // Set where the plant function calls chown to give the file away, which an ordinary user is
    // not allowed to do.
    bool needsRoot = false;

    friend void PrintTo(const PlantedLockCase& c, std::ostream* out) { *out << c.name; }
};

class PlantedLockTest : public testing::TestWithParam<PlantedLockCase> {};

TEST_P(PlantedLockTest, OnlyALockFileOfTheUsersOwnIsTaken)
{
    const PlantedLockCase& c = GetParam();
    if (c.needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    TTempFolder folder;
    const auto lockFile = folder.Path() / InstanceLockFileName;
    c.plant(folder.Path());
    TInstanceLock lock(folder.Path());
    if (c.problem.empty()) {
        EXPECT_TRUE(lock.TryLock());
        return;
    }
    // The row supplies just the words between the path and the advice, so "is a link" becomes: The
    // lock file "<path>" is a link; remove it or use a folder of your own.
    ExpectHistoryError(
        [&] { lock.TryLock(); }, std::errc::permission_denied,
        "The lock file \"" + lockFile.string() + "\" " + c.problem + "; remove it or use a folder of your own");
    EXPECT_FALSE(lock.Held());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlantedLockTest,
    testing::Values(PlantedLockCase{"NoneYet", [](const std::filesystem::path&) {}, ""},
                    PlantedLockCase{
                        "OwnFromAnEarlierRun",
                        [](const std::filesystem::path& folder) { WriteFile(folder / InstanceLockFileName, ""); }, ""},
                    PlantedLockCase{"AnotherUsersFile",
                                    [](const std::filesystem::path& folder) {
                                        WriteFile(folder / InstanceLockFileName, "");
                                        ::chmod((folder / InstanceLockFileName).c_str(), 0666);
                                        // Mode 0666 would let everyone open the file, so the
                                        // refusal has to come from its owner. A failed assertion
                                        // leaves this lambda but not the test body, which goes on
                                        // with the failure recorded.
                                        ASSERT_EQ(::chown((folder / InstanceLockFileName).c_str(), 65534, 65534), 0);
                                    },
                                    "belongs to user 65534, neither you nor root", true},
                    PlantedLockCase{"ALink",
                                    [](const std::filesystem::path& folder) {
                                        WriteFile(folder / "elsewhere", "");
                                        // The relative target is resolved from the link's own
                                        // folder, so the link leads to the regular file just
                                        // written. Following it would find nothing wrong.
                                        std::filesystem::create_symlink("elsewhere", folder / InstanceLockFileName);
                                    },
                                    "is a link"},
                    PlantedLockCase{"APipe",
                                    [](const std::filesystem::path& folder) {
                                        ASSERT_EQ(::mkfifo((folder / InstanceLockFileName).c_str(), 0666), 0);
                                    },
                                    "is not a regular file"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace brellion
