#include <cstdlib>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// A group the owner shares with others: nogroup as root, else this user's group unless it is private.
std::optional<gid_t> SharedGroup()
{
    if (::geteuid() == 0)
        return 65534;
    const passwd* user = ::getpwuid(::geteuid());
    const group* primary = ::getgrgid(::getegid());
    if (user == nullptr || primary == nullptr || std::string(user->pw_name) == primary->gr_name)
        return std::nullopt;
    return ::getegid();
}

void InSharedGroup(const std::filesystem::path& path)
{
    const auto shared = SharedGroup();
    ASSERT_TRUE(shared) << "no shared group to give it";
    ASSERT_EQ(::lchown(path.c_str(), -1, *shared), 0);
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
    if (!SharedGroup())
        GTEST_SKIP() << "this user's group is private, and no other is at hand";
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

INSTANTIATE_TEST_SUITE_P(Cases, ScriptSafetyTest,
                         testing::Values(SafetyCase{"PrivateScript",
                                                    [](const auto& base) {
                                                        Folder(base / "dir", 0755);
                                                        Script(base / "dir/arp.bat", 0755);
                                                    },
                                                    Outcome::Runs},
                                         SafetyCase{"ScriptWritableByGroup",
                                                    [](const auto& base) {
                                                        Folder(base / "dir", 0755);
                                                        Script(base / "dir/arp.bat", 0775);
                                                        InSharedGroup(base / "dir/arp.bat");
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
                                                        InSharedGroup(base / "dir");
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
                                         SafetyCase{"MissingScriptInAFolderWritableByOthers",
                                                    [](const auto& base) { Folder(base / "dir", 0777); },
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

std::string Name(const std::string& role)
{
    return "brl" + role + std::to_string(::getpid() % 100000);
}

bool Run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Users made for the test, each with a group of its own, removed with them.
class TTestUsers final {
public:
    TTestUsers() = default;
    TTestUsers(const TTestUsers&) = delete;
    TTestUsers& operator=(const TTestUsers&) = delete;
    ~TTestUsers()
    {
        for (const auto& name : names_)
            Run("userdel " + name);
        for (const auto& name : names_)
            Run("groupdel " + name);
    }

    bool Add(const std::string& name, const std::string& options = "--user-group")
    {
        names_.push_back(name);
        return Run("useradd --no-create-home --shell /usr/sbin/nologin " + options + " " + name);
    }

private:
    std::vector<std::string> names_;
};

struct PrivateGroupCase {
    const char* name;
    mode_t folderMode;
    mode_t scriptMode;
    // Who else gets the owner's group: "" for no one, "member" as a further group, "primary" as theirs.
    std::string sharedAs;
    Outcome outcome;
    std::string culprit = {};
    std::string reason = {};
    // An access list entry the owner adds with setfacl -m, and where: {other} stands for another user.
    std::string acl = {};
    std::string aclOn = {};

    friend void PrintTo(const PrivateGroupCase& c, std::ostream* out) { *out << c.name; }
};

class PrivateGroupTest : public testing::TestWithParam<PrivateGroupCase> {};

// Lays out dir/arp.bat under the base as the owner, then runs it; the outcome as an exit code.
[[noreturn]] void LayOutAndRun(const PrivateGroupCase& c, const std::filesystem::path& base, const std::string& other)
{
    int code = 3;
    try {
        ::umask(002);
        Folder(base / "dir", c.folderMode);
        Script(base / "dir/arp.bat", c.scriptMode);
        if (!c.acl.empty()) {
            std::string entry = c.acl;
            entry.replace(entry.find("{other}"), 7, other);
            if (std::system(("setfacl -m '" + entry + "' '" + (base / c.aclOn).string() + "'").c_str()) != 0)
                ::_exit(3);
        }
        const auto script = base / "dir/arp.bat";
        try {
            RunScript(script, 10s);
            code = ScriptRan(base) ? 0 : 2;
        } catch (const THistoryError& error) {
            const std::string expected = "The capture script \"" + script.string() + "\" was not run: \"" +
                                         (base / c.culprit).string() + "\" " + c.reason;
            code = std::string(error.what()) == expected && !ScriptRan(base) ? 1 : 4;
        }
    } catch (...) {
    }
    ::_exit(code);
}

TEST_P(PrivateGroupTest, AcceptsWritesByTheOwnersPrivateGroupOnly)
{
    const PrivateGroupCase& c = GetParam();
    TTempFolder folder;
    const auto base = std::filesystem::canonical(folder.Path());
    int status = 0;
    if (::geteuid() == 0) {
        TTestUsers users;
        const std::string owner = Name("o");
        ASSERT_TRUE(users.Add(owner)) << "useradd failed";
        const passwd* user = ::getpwnam(owner.c_str());
        ASSERT_NE(user, nullptr);
        const uid_t uid = user->pw_uid;
        const gid_t gid = user->pw_gid;
        if (c.sharedAs == "member") {
            ASSERT_TRUE(users.Add(Name("m"), "--user-group --groups " + owner));
        }
        if (c.sharedAs == "primary") {
            ASSERT_TRUE(users.Add(Name("p"), "--gid " + owner));
        }
        const std::string other = Name("a");
        if (!c.acl.empty()) {
            if (std::system("command -v setfacl >/dev/null") != 0)
                GTEST_SKIP() << "needs setfacl (acl)";
            ASSERT_TRUE(users.Add(other));
        }
        ASSERT_EQ(::chown(base.c_str(), uid, gid), 0);
        ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::setgroups(1, &gid) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
                ::_exit(5);
            LayOutAndRun(c, base, other);
        }
        ASSERT_EQ(::waitpid(child, &status, 0), child);
    } else {
        const passwd* user = ::getpwuid(::geteuid());
        const group* primary = ::getgrgid(::getegid());
        if (!c.sharedAs.empty() || !c.acl.empty() || user == nullptr || primary == nullptr ||
            std::string(user->pw_name) != primary->gr_name || primary->gr_mem[0] != nullptr)
            GTEST_SKIP() << "needs root to make users, or a private group of this user's";
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            LayOutAndRun(c, base, {});
        ASSERT_EQ(::waitpid(child, &status, 0), child);
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.outcome == Outcome::Runs ? 0 : 1)
        << "0 ran, 1 refused as expected, 2 ran nothing, 3 failed to lay out, 4 refused otherwise, 5 could not become "
           "the owner";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrivateGroupTest,
    testing::Values(
        PrivateGroupCase{"ScriptWritableByThePrivateGroup", 0755, 0775, "", Outcome::Runs},
        PrivateGroupCase{"FolderWritableByThePrivateGroup", 0775, 0775, "", Outcome::Runs},
        PrivateGroupCase{"WritableByOthersAsWell", 0775, 0777, "", Outcome::Refused, "dir/arp.bat", Writable},
        PrivateGroupCase{"GroupWithAMember", 0775, 0755, "member", Outcome::Refused, "dir", Writable},
        PrivateGroupCase{"GroupOfAnotherUserToo", 0755, 0775, "primary", Outcome::Refused, "dir/arp.bat", Writable},
        // The mode shows only the access list's mask; the list itself names who may write.
        PrivateGroupCase{"ScriptListsAnotherUserAsWriter", 0755, 0755, "", Outcome::Refused, "dir/arp.bat", Writable,
                         "u:{other}:rwx", "dir/arp.bat"},
        PrivateGroupCase{"FolderListsAnotherGroupAsWriter", 0755, 0755, "", Outcome::Refused, "dir", Writable,
                         "g:{other}:rwx", "dir"},
        PrivateGroupCase{"ScriptListsAnotherUserAsReader", 0755, 0755, "", Outcome::Runs, "", "", "u:{other}:r-x",
                         "dir/arp.bat"},
        PrivateGroupCase{"MaskTakesTheWriteAway", 0755, 0755, "", Outcome::Runs, "", "", "u:{other}:rwx,m::r-x",
                         "dir/arp.bat"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace brellion
