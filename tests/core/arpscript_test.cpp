#include "arpscript.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <regex>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "capture.h"
#include "testsupport.h"

namespace brellion {
namespace {

using namespace std::chrono_literals;

// Makes the parent folders as needed, so tests can name a place in the search order directly.
// Without the executable flag the file can be read but not run.
void WriteScript(const std::filesystem::path& path, const std::string& body, bool executable = true)
{
    std::filesystem::create_directories(path.parent_path());
    WriteFile(path, "#!/bin/sh\n" + body);
    std::filesystem::permissions(path,
                                 executable ? std::filesystem::perms::owner_all : std::filesystem::perms::owner_read);
}

class FindArpScriptTest : public testing::Test {
protected:
    std::optional<std::filesystem::path> Find(const std::string& searchPath) const
    {
        return FindArpScript(folder_ / "program", folder_ / "work", searchPath);
    }

    TTempFolder folder_;
};

// Scripts are added from the lowest priority to the highest and none is removed, so each step
// shows that the new place wins over all those filled before it.
TEST_F(FindArpScriptTest, SearchesProgramFolderThenWorkingFolderThenPathThenTheDefault)
{
    const std::string path = (folder_ / "bin1").string() + ":" + (folder_ / "bin2").string();
    EXPECT_FALSE(Find(path));
    WriteScript(folder_ / "program" / "capture" / "arp-default", "");
    EXPECT_EQ(Find(path), folder_ / "program" / "capture" / "arp-default");
    WriteScript(folder_ / "bin2" / "arp.bat", "");
    EXPECT_EQ(Find(path), folder_ / "bin2" / "arp.bat");
    WriteScript(folder_ / "bin1" / "arp.bat", "");
    EXPECT_EQ(Find(path), folder_ / "bin1" / "arp.bat");
    WriteScript(folder_ / "work" / "arp.bat", "");
    EXPECT_EQ(Find(path), folder_ / "work" / "arp.bat");
    WriteScript(folder_ / "program" / "arp.bat", "");
    EXPECT_EQ(Find(path), folder_ / "program" / "arp.bat");
}

// A file without execute permission and a directory hold the two places searched first; neither
// may end the search.
TEST_F(FindArpScriptTest, PassesOverWhatCannotRun)
{
    WriteScript(folder_ / "program" / "arp.bat", "", false);
    std::filesystem::create_directories(folder_ / "work" / "arp.bat");
    WriteScript(folder_ / "bin" / "arp.bat", "");
    // The leading colons put two empty entries before the real folder, and the search has to get
    // past them.
    EXPECT_EQ(Find("::" + (folder_ / "bin").string()), folder_ / "bin" / "arp.bat");
}

// Alive and not a zombie waiting for whoever adopted it.
bool IsRunning(pid_t pid)
{
    // A process that is gone has no such file. ReadFile then returns an empty string, in which
    // nothing is found, and the answer is false.
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The state letter follows the name in parentheses: in "123 (sleep) S" the match is at 10 and
    // the letter at 12.
    const auto state = stat.find(") ");
    return state != std::string::npos && stat[state + 2] != 'Z';
}

class RunScriptTest : public testing::Test {
protected:
    // Declared before script_, whose initializer uses it.
    TTempFolder folder_;
    std::filesystem::path script_ = folder_ / "arp.bat";
};

TEST_F(RunScriptTest, WaitsForTheScriptWithoutInputOrOutput)
{
    // The pause shows that RunScript waits, since "out" is written only after it. On empty input
    // read fails at once, so the "stdin" file is never made.
    WriteScript(script_, "sleep 0.2\nread line && echo read >" + (folder_ / "stdin").string() + "\necho done >" +
                             (folder_ / "out").string() + "\n");
    RunScript(script_, 10s);
    EXPECT_EQ(ReadFile(folder_ / "out"), "done\n");
    EXPECT_FALSE(std::filesystem::exists(folder_ / "stdin")) << "standard input is empty";
}

TEST_F(RunScriptTest, AScriptThatCannotStartIsNoError)
{
    EXPECT_NO_THROW(RunScript(folder_ / "missing", 1s));
}

// The kernel refuses to execute a text file without a "#!" line, so it takes a shell to run this
// one.
TEST_F(RunScriptTest, AScriptWithoutAnInterpreterLineRunsInTheShell)
{
    WriteFile(script_, "echo done >" + (folder_ / "out").string() + "\n");
    std::filesystem::permissions(script_, std::filesystem::perms::owner_all);
    RunScript(script_, 10s);
    EXPECT_EQ(ReadFile(folder_ / "out"), "done\n");
}

struct FailureCase {
    const char* name;
    std::string body;
    // False leaves out the "#!" line, to check that status and message also come through when the
    // shell runs the file.
    bool interpreterLine;
    std::string reason;  // after the script's quoted path

    friend void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }
};

class ScriptFailureTest : public RunScriptTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(ScriptFailureTest, IsReportedWithTheFirstLineOfItsErrorOutput)
{
    const FailureCase& c = GetParam();
    WriteFile(script_, (c.interpreterLine ? "#!/bin/sh\n" : "") + c.body);
    std::filesystem::permissions(script_, std::filesystem::perms::owner_all);
    const auto start = std::chrono::steady_clock::now();
    // The reason is compared as part of the whole message, so text from a later line of the error
    // output would fail the test.
    ExpectHistoryError([&] { RunScript(script_, 20s); }, std::errc::io_error,
                       "The capture script \"" + script_.string() + "\" " + c.reason);
    // Half the limit given to RunScript: a script stuck until its time ran out would show here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

// The chatty script writes 4000 lines of 29 bytes, about 116 kB, which is more than the 64 kB a
// Linux pipe holds by default. Unless RunScript keeps reading after the first line, the script
// would block and never reach its exit. StatusAlone prints to standard output, which must not be
// quoted as the reason. In EndedBySignal the shell dies from its own signal, so there is no exit
// status to report.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptFailureTest,
    testing::Values(FailureCase{"StatusWithAMessage", "echo 'no table here' >&2\necho second line >&2\nexit 3\n", true,
                                "failed with status 3: no table here"},
                    FailureCase{"StatusAlone", "echo listing\nexit 1\n", true, "failed with status 1"},
                    FailureCase{"CarriageReturnDropped", "printf 'cannot reach router\\r\\n' >&2\nexit 2\n", true,
                                "failed with status 2: cannot reach router"},
                    FailureCase{"ChattyScriptNeverBlocks",
                                "echo first >&2\ni=0\nwhile [ $i -lt 4000 ]; do echo 'more output to fill the pipe' "
                                ">&2; i=$((i+1)); done\nexit 4\n",
                                true, "failed with status 4: first"},
                    FailureCase{"EndedBySignal", "kill -USR1 $$\nsleep 5\n", true,
                                "was ended by signal " + std::to_string(SIGUSR1)},
                    FailureCase{"ShellScriptWithoutInterpreterLine", "echo missing table >&2\nexit 5\n", false,
                                "failed with status 5: missing table"}),
    [](const auto& info) { return info.param.name; });

TEST_F(RunScriptTest, AHangingScriptIsEndedWithItsGroupAndNamed)
{
    const auto pidFile = folder_ / "child";
    // The script leaves the pid of its background child in a file, as the test has no other way to
    // learn it.
    WriteScript(script_, "sleep 60 &\necho $! >" + pidFile.string() + "\nwait\n");
    const auto start = std::chrono::steady_clock::now();
    ExpectHistoryError(
        [&] { RunScript(script_, 300ms); }, std::errc::timed_out,
        "The capture script \"" + script_.string() + "\" did not finish within 0.3 seconds and was stopped");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    const pid_t child = std::stoi(ReadFile(pidFile));
    // Gives the child a moment to die after the signal. It need not have been reaped, because
    // IsRunning counts a zombie as ended.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(IsRunning(child)) << "the script's background child was ended too";
}

TEST_F(RunScriptTest, AnEndedScriptGetsToCleanUp)
{
    const auto scratch = folder_ / "scratch";
    const auto ready = folder_ / "ready";
    // The sleep runs in the background because a shell holds back a trap until its foreground
    // command ends, whereas wait is interrupted at once.
    WriteScript(script_, "trap 'rm -f " + scratch.string() + "; exit 1' TERM\ntouch " + scratch.string() + "\ntouch " +
                             ready.string() + "\nsleep 60 &\nwait\n");
    // A full second, where other tests allow 300 ms, so that the script can set its trap and make
    // both files first.
    EXPECT_THROW(RunScript(script_, 1s), THistoryError);
    // Without this check, a script that never got started would pass the next one, having made no
    // scratch file.
    EXPECT_TRUE(std::filesystem::exists(ready)) << "the script got going before its time ran out";
    EXPECT_FALSE(std::filesystem::exists(scratch)) << "its trap removed its temporary file";
}

TEST_F(RunScriptTest, AScriptThatIgnoresTheRequestToEndIsKilled)
{
    // An ignored signal stays ignored in the commands the shell starts, so SIGTERM ends neither
    // the loop nor its sleep; that takes SIGKILL.
    WriteScript(script_, "trap '' TERM\nwhile :; do sleep 0.1; done\n");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(RunScript(script_, 300ms), THistoryError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST_F(RunScriptTest, AStopRequestEndsTheScriptQuietly)
{
    WriteScript(script_, "sleep 60\n");
    std::stop_source stop;
    // Declared after the stop source so that it is joined first and never uses a destroyed one.
    std::jthread stopper([&] {
        std::this_thread::sleep_for(100ms);
        stop.request_stop();
    });
    const auto start = std::chrono::steady_clock::now();
    // Ending on request is no failure, unlike running out of time, so nothing is thrown although
    // the script did not finish.
    EXPECT_NO_THROW(RunScript(script_, 30s, stop.get_token()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(DefaultArpScriptTest, WritesTheListingOfASampleTable)
{
    TTempFolder folder;
    const auto working = std::filesystem::current_path();
    // The default script writes ArpCache.txt into the working folder, so it is run from the
    // temporary one.
    std::filesystem::current_path(folder.Path());
    const std::string command = std::string(DEFAULT_ARP_SCRIPT) + " " TEST_DATA_DIR "/proc_net_arp";
    const int status = std::system(command.c_str());
    // Put back before the assertion, which leaves the test when it fails and would strand later
    // tests in a removed folder.
    std::filesystem::current_path(working);
    ASSERT_EQ(status, 0);

    const std::string listing = ReadFile(folder / "ArpCache.txt");
    // The interface's address depends on the machine the test runs on, so it is replaced by a star
    // before the comparison.
    EXPECT_EQ(std::regex_replace(listing, std::regex("Interface: [^ ]* ---"), "Interface: * ---"),
              "\nInterface: * --- eth0\n"
              "  Internet Address      Physical Address      Type\n"
              "  192.168.1.1           00-11-22-33-44-55     dynamic\n"
              "  192.168.100.100       00-11-22-33-44-66     static\n"
              "\nInterface: * --- wlan0\n"
              "  Internet Address      Physical Address      Type\n"
              "  10.0.0.7              0a-bb-cc-dd-ee-ff     dynamic\n");

    TMACList macList;
    TCheckReport report;
    // Reading the listing back ties the script's columns to those the reader expects; a shift in
    // either would show in the values below.
    ReadArpCache(macList, report, folder / "ArpCache.txt");
    ASSERT_EQ(macList.Count(), 3u);
    EXPECT_EQ(macList[1].MAC().View(), "00-11-22-33-44-66");
    EXPECT_EQ(macList[1].IPs.GetEntry(0).IP.View(), "192.168.100.100");
    EXPECT_EQ(macList[2].IPs.GetEntry(0).IP.View(), "10.0.0.7       ");
}

struct FullDiskCase {
    const char* name;
    const char* options;  // the tmpfs's
    bool inodes;          // filled with files rather than bytes
    std::string reason;   // after the script's status; {} stands for the working folder

    friend void PrintTo(const FullDiskCase& c, std::ostream* out) { *out << c.name; }
};

// Fills the working folder's tmpfs with bytes, or with files until there is no room for another.
void Fill(bool inodes)
{
    for (int n = 0;; ++n) {
        const int fd = ::open(("fill-" + std::to_string(n)).c_str(), O_WRONLY | O_CREAT, 0600);
        if (fd < 0)
            return;
        const char block[4096] = {};
        while (!inodes && ::write(fd, block, sizeof block) > 0) {
        }
        ::close(fd);
        if (!inodes)
            return;
    }
}

// The message of the script run in a working folder on a full tmpfs, mounted in a mount namespace
// of a child's own; nullopt where no namespace or tmpfs can be made.
std::optional<std::string> MessageOnAFullDisk(const std::filesystem::path& script, const std::filesystem::path& working,
                                              const FullDiskCase& c)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", working.c_str(), "tmpfs", 0, c.options) != 0 || ::chdir(working.c_str()) != 0)
            ::_exit(77);
        Fill(c.inodes);
        std::string message;
        try {
            RunScript(script, 20s);
        } catch (const std::exception& error) {
            message = error.what();
        }
        const bool written = ::write(fds[1], message.data(), message.size()) == static_cast<ssize_t>(message.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(fds[1]);
    std::string message;
    char buffer[4096];
    for (ssize_t n; child > 0 && (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return message;
}

class FullDiskTest : public testing::TestWithParam<FullDiskCase> {};

TEST_P(FullDiskTest, TheMessageNamesTheCause)
{
    const FullDiskCase& c = GetParam();
    TTempFolder folder;
    const auto script = folder / "arp.bat";
    WriteScript(script, "exec " + std::string(DEFAULT_ARP_SCRIPT) + " " TEST_DATA_DIR "/proc_net_arp\n");
    const auto working = folder / "work";
    std::filesystem::create_directory(working);
    const auto message = MessageOnAFullDisk(script, working, c);
    if (!message)
        GTEST_SKIP() << "no tmpfs in a mount namespace of its own (needs root)";
    const std::string start = "The capture script \"" + script.string() + "\" failed with status 1: " +
                              std::regex_replace(c.reason, std::regex("\\{\\}"), working.string());
    EXPECT_EQ(message->substr(0, start.size()), start);
    EXPECT_NE(message->find("No space left on device"), std::string::npos) << *message;
    EXPECT_EQ(message->find('\n'), std::string::npos) << *message;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FullDiskTest,
    testing::Values(FullDiskCase{"NoRoomForTheListing", "size=64k", false,
                                 "arp-default: arp-local: cannot list the neighbour table " TEST_DATA_DIR
                                 "/proc_net_arp: "},
                    FullDiskCase{"NoRoomForItsTemporaryFile", "size=64k,nr_inodes=8", true,
                                 "arp-default: cannot create a temporary file in {}: mktemp: "}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace brellion
