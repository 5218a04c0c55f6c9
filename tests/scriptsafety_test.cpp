#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "arpscript.h"
#include "testsupport.h"

namespace brellion {
namespace {

using namespace std::chrono_literals;

constexpr uid_t OtherUser = 65534;
const std::string Writable = "can be changed by users other than its owner";
const std::string OtherOwner = "belongs to user 65534, neither you nor root";

void Folder(const std::filesystem::path& path, mode_t mode, uid_t owner = -1)
{
    std::filesystem::create_directories(path);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    ASSERT_EQ(::lchown(path.c_str(), owner, -1), 0);
}

// A script that leaves a file "ran" beside itself.
void Script(const std::filesystem::path& path, mode_t mode, uid_t owner = -1)
{
    WriteFile(path, "#!/bin/sh\necho ran >\"" + (path.parent_path() / "ran").string() + "\"\n");
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    ASSERT_EQ(::lchown(path.c_str(), owner, -1), 0);
}

void Link(const std::filesystem::path& path, const std::filesystem::path& target, uid_t owner = -1)
{
    std::filesystem::create_symlink(target, path);
    ASSERT_EQ(::lchown(path.c_str(), owner, -1), 0);
}

bool ScriptRan(const std::filesystem::path& base)
{
    for (const auto& entry : std::filesystem::recursive_directory_iterator(base))
        if (entry.path().filename() == "ran")
            return true;
    return false;
}

enum class Outcome { Runs, Refused, NothingToRun };

struct SafetyCase {
    const char* name;
    // Lays out files under the base folder; the script to run is base/dir/arp.bat.
    std::function<void(const std::filesystem::path& base)> layout;
    Outcome outcome;
    std::string culprit = {};  // under the base folder; empty for the base folder itself
    std::string reason = {};
    bool needsRoot = false;
};

void PrintTo(const SafetyCase& c, std::ostream* out)
{
    *out << c.name;
}

class ScriptSafetyTest : public testing::TestWithParam<SafetyCase> {
protected:
    TTempFolder folder_;
    std::filesystem::path base_ = std::filesystem::canonical(folder_.Path());
    std::filesystem::path script_ = base_ / "dir" / "arp.bat";
};

TEST_P(ScriptSafetyTest, RunsOnlyAScriptNoOtherUserCouldHavePlaced)
{
    const SafetyCase& c = GetParam();
    if (c.needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    c.layout(base_);
    if (HasFatalFailure())
        return;
    if (c.outcome == Outcome::Refused)
        ExpectHistoryError([&] { RunScript(script_, 10s); }, std::errc::permission_denied,
                           "The capture script \"" + script_.string() + "\" was not run: \"" +
                               (c.culprit.empty() ? base_ : base_ / c.culprit).string() + "\" " + c.reason);
    else
        EXPECT_NO_THROW(RunScript(script_, 10s));
    EXPECT_EQ(ScriptRan(base_), c.outcome == Outcome::Runs);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptSafetyTest,
    testing::Values(
        SafetyCase{"PrivateScript",
                   [](const auto& base) {
                       Folder(base / "dir", 0755);
                       Script(base / "dir/arp.bat", 0755);
                   },
                   Outcome::Runs},
        SafetyCase{"ScriptWritableByGroup",
                   [](const auto& base) {
                       Folder(base / "dir", 0755);
                       Script(base / "dir/arp.bat", 0775);
                   },
                   Outcome::Refused, "dir/arp.bat", Writable},
        SafetyCase{"ScriptWritableByOthers",
                   [](const auto& base) {
                       Folder(base / "dir", 0755);
                       Script(base / "dir/arp.bat", 0757);
                   },
                   Outcome::Refused, "dir/arp.bat", Writable},
        SafetyCase{"FolderWritableByGroup",
                   [](const auto& base) {
                       Folder(base / "dir", 0775);
                       Script(base / "dir/arp.bat", 0755);
                   },
                   Outcome::Refused, "dir", Writable},
        SafetyCase{"FolderWritableByOthers",
                   [](const auto& base) {
                       Folder(base / "dir", 0777);
                       Script(base / "dir/arp.bat", 0700);
                   },
                   Outcome::Refused, "dir", Writable},
        SafetyCase{"FolderFurtherUpWritableByOthers",
                   [](const auto& base) {
                       Folder(base, 0777);
                       Folder(base / "dir", 0755);
                       Script(base / "dir/arp.bat", 0755);
                   },
                   Outcome::Refused, "", Writable},
        SafetyCase{"OwnScriptInAStickyFolder",
                   [](const auto& base) {
                       Folder(base / "dir", 01777);
                       Script(base / "dir/arp.bat", 0755);
                   },
                   Outcome::Runs},
        SafetyCase{"LinkToASafeScript",
                   [](const auto& base) {
                       Folder(base / "dir", 0755);
                       Folder(base / "real", 0755);
                       Script(base / "real/script", 0755);
                       Link(base / "dir/arp.bat", "../real/script");
                   },
                   Outcome::Runs},
        SafetyCase{"LinkToAScriptWritableByOthers",
                   [](const auto& base) {
                       Folder(base / "dir", 0755);
                       Folder(base / "real", 0755);
                       Script(base / "real/script", 0777);
                       Link(base / "dir/arp.bat", base / "real/script");
                   },
                   Outcome::Refused, "real/script", Writable},
        SafetyCase{"LinkIntoAFolderWritableByOthers",
                   [](const auto& base) {
                       Folder(base / "dir", 0755);
                       Folder(base / "real", 0777);
                       Script(base / "real/script", 0755);
                       Link(base / "dir/arp.bat", "../real/script");
                   },
                   Outcome::Refused, "real", Writable},
        SafetyCase{"LinkedFolderOnTheWay",
                   [](const auto& base) {
                       Folder(base / "open/real", 0755);
                       Folder(base / "open", 0777);
                       Script(base / "open/real/arp.bat", 0755);
                       Link(base / "dir", "open/real");
                   },
                   Outcome::Refused, "open", Writable},
        SafetyCase{"MissingScriptInAFolderWritableByOthers", [](const auto& base) { Folder(base / "dir", 0777); },
                   Outcome::NothingToRun},
        SafetyCase{"LinkToItself",
                   [](const auto& base) {
                       Folder(base / "dir", 0777);
                       Link(base / "dir/arp.bat", "arp.bat");
                   },
                   Outcome::NothingToRun},
        SafetyCase{"ScriptOfAnotherUser",
                   [](const auto& base) {
                       Folder(base / "dir", 0755);
                       Script(base / "dir/arp.bat", 0755, OtherUser);
                   },
                   Outcome::Refused, "dir/arp.bat", OtherOwner, true},
        SafetyCase{"FolderOfAnotherUser",
                   [](const auto& base) {
                       Folder(base / "dir", 0755, OtherUser);
                       Script(base / "dir/arp.bat", 0755);
                   },
                   Outcome::Refused, "dir", OtherOwner, true},
        SafetyCase{"ScriptOfAnotherUserInAStickyFolder",
                   [](const auto& base) {
                       Folder(base / "dir", 01777);
                       Script(base / "dir/arp.bat", 0755, OtherUser);
                   },
                   Outcome::Refused, "dir/arp.bat", OtherOwner, true},
        SafetyCase{"LinkOfAnotherUserInAStickyFolder",
                   [](const auto& base) {
                       Folder(base / "dir", 01777);
                       Folder(base / "real", 0755);
                       Script(base / "real/script", 0755);
                       Link(base / "dir/arp.bat", "../real/script", OtherUser);
                   },
                   Outcome::Refused, "dir/arp.bat", OtherOwner, true}),
    [](const auto& info) { return info.param.name; });

// The search finds the script in the working folder, and the refusal reaches the caller.
TEST(RunArpScriptSafetyTest, RefusesAScriptFoundInAnOpenWorkingFolder)
{
    TTempFolder folder;
    const auto base = std::filesystem::canonical(folder.Path());
    Folder(base / "dir", 0777);
    Script(base / "dir/arp.bat", 0755);
    const auto working = std::filesystem::current_path();
    std::filesystem::current_path(base / "dir");
    ExpectHistoryError([] { RunArpScript(10s); }, std::errc::permission_denied,
                       "The capture script \"" + (base / "dir/arp.bat").string() + "\" was not run: \"" +
                           (base / "dir").string() + "\" " + Writable);
    std::filesystem::current_path(working);
    EXPECT_FALSE(ScriptRan(base));
}

}  // namespace
}  // namespace brellion
