#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <grp.h>
#include <gtest/gtest.h>
#include <optional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "capture.h"
#include "datafile.h"
#include "testsupport.h"

// The program is linked with --wrap for these calls, so the history's own calls come here first.
extern "C" {
ssize_t __real_read(int fd, void* buffer, size_t size);
ssize_t __real_write(int fd, const void* buffer, size_t size);
ssize_t __real_pwrite(int fd, const void* buffer, size_t size, off_t offset);
int __real_fsync(int fd);
int __real_close(int fd);
int __real_rename(const char* from, const char* to);
}

namespace brellion {
namespace {

// No wrapper asks about None, so an injection of that kind fails nothing, while its cap on bytes
// still holds.
enum class Call { None, Read, Write, Fsync, Close, Rename };

// The call that fails once the given number of its kind have passed, and a cap on the bytes each
// read or write moves (0 for none).
struct TInjection {
    Call call = Call::None;
    // 0 fails the first call of the kind, 1 lets one through and fails the second.
    int passes = 0;
    int error = 0;  // 0 makes the read find the end of the file
    // Stays in force after the fault has been used up, until the guard ends.
    std::size_t maxBytes = 0;
};

// The wrappers must keep the signatures of the system calls, so what they are to do can reach them
// only through a global.
TInjection injection;

// Armed for the life of the guard.
class TInjected final {
public:
    // One guard at a time: arming replaces whatever was set, and the destructor goes back to the
    // defaults, not to an earlier injection.
    explicit TInjected(const TInjection& armed) { injection = armed; }
    TInjected(const TInjected&) = delete;
    TInjected& operator=(const TInjected&) = delete;
    ~TInjected() { injection = {}; }
};

// Tells a wrapper which error to fail with, or nothing when the call is to go through. The value
// may be 0, so callers test whether there is one before they look at it.
std::optional<int> Failure(Call call)
{
    // The kind is compared first, so calls of other kinds do not use up the count. With {Fsync, 1}
    // the first fsync finds 1, leaves 0 and passes; the second finds 0 and fails.
    if (injection.call != call || injection.passes-- > 0)
        return std::nullopt;
    // A fault strikes once. A write that is tried again after EINTR then succeeds, and the
    // clean-up after a failure meets working calls.
    injection.call = Call::None;
    return injection.error;
}

std::size_t Capped(std::size_t size)
{
    // Moving fewer bytes than asked is a regular result of read and write, so a capped call tests
    // that the caller goes on with the rest.
    return injection.maxBytes == 0 ? size : std::min(size, injection.maxBytes);
}

}  // namespace
}  // namespace brellion

extern "C" {
ssize_t __wrap_read(int fd, void* buffer, size_t size)
{
    if (const auto error = brellion::Failure(brellion::Call::Read)) {
        errno = *error;
        // An error of 0 still counts as a fault: the read gives 0 bytes without an error, which is
        // how the end of a file looks to the caller.
        return *error == 0 ? 0 : -1;
    }
    return __real_read(fd, buffer, brellion::Capped(size));
}

ssize_t __wrap_write(int fd, const void* buffer, size_t size)
{
    // A failing write moves no bytes at all; a partly written file comes from the writes let
    // through before it.
    if (const auto error = brellion::Failure(brellion::Call::Write)) {
        errno = *error;
        return -1;
    }
    return __real_write(fd, buffer, brellion::Capped(size));
}

// A long history's parts are written at their places; a write at a place fails as a write does.
ssize_t __wrap_pwrite(int fd, const void* buffer, size_t size, off_t offset)
{
    if (const auto error = brellion::Failure(brellion::Call::Write)) {
        errno = *error;
        return -1;
    }
    return __real_pwrite(fd, buffer, brellion::Capped(size), offset);
}

int __wrap_fsync(int fd)
{
    // The count runs over the syncs of files and folders alike, so the number of passes chooses
    // which of them fails.
    if (const auto error = brellion::Failure(brellion::Call::Fsync)) {
        errno = *error;
        return -1;
    }
    return __real_fsync(fd);
}

// Linux closes the descriptor even when close reports an error.
int __wrap_close(int fd)
{
    // The real close runs whether or not a fault is due, so an injected failure leaks no
    // descriptor.
    const auto error = brellion::Failure(brellion::Call::Close);
    const int result = __real_close(fd);
    if (!error)
        return result;
    // Set after the real close, which could otherwise leave its own value in errno.
    errno = *error;
    return -1;
}

int __wrap_rename(const char* from, const char* to)
{
    // The real rename is not reached, so both names stay as they were.
    if (const auto error = brellion::Failure(brellion::Call::Rename)) {
        errno = *error;
        return -1;
    }
    return __real_rename(from, to);
}
}

namespace brellion {
namespace {

// EIO is 5 on Linux, which gives "I/O error 5".
const std::string IOError5 = "I/O error " + std::to_string(EIO);

// The text of an error about the file: the first line as ever, the file's full path on the second.
std::string About(const std::string& text, const std::filesystem::path& file)
{
    // absolute only puts the current folder in front of a relative path and does not need the file
    // to exist, so this serves for a vanished file too.
    return text + "\n" + std::filesystem::absolute(file).string();
}

// A folder is listed in no fixed order, so the names are sorted before they are compared. A
// temporary file left behind shows up as an extra name.
std::vector<std::string> FolderEntries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

// Saves and loads in a folder that starts with a small saved history; the larger one is 5000 entries.
class DataFileFaultTest : public testing::Test {
protected:
    // The small history has 3 times 2, so 6 entries, and is on disk before any test begins; the
    // larger one has 1000 times 5 and stays in memory until a test saves it.
    void SetUp() override
    {
        FillHistory(old_, "00-00-00-00-", 3, 2, 45000);
        file_.SaveData(old_);
        oldBytes_ = ReadFile(path_);
        FillHistory(new_, "00-00-00-00-", 1000, 5, 45000);
    }

    // What a good save of the larger history writes, made in a folder of its own so that the file
    // under test keeps its old bytes. Call it before a fault is armed, or this save would meet the
    // fault instead.
    std::string NewBytes()
    {
        TTempFolder other;
        TDataFile(other / "data.qtx").SaveData(new_);
        return ReadFile(other / "data.qtx");
    }

    // The order of these members matters: the path is built from the folder and the data file from
    // the path.
    TTempFolder folder_;
    std::filesystem::path path_ = folder_ / "data.qtx";
    TDataFile file_{path_};
    TMACList old_;
    TMACList new_;
    std::string oldBytes_;
};

// One fault during a save, the error it must raise and which of the two files must be found
// afterwards.
struct SaveFaultCase {
    const char* name;
    TInjection injection;
    // A default error_code has the value 0 and tests as false, which the test takes to mean that
    // the save must not throw.
    std::error_code code;  // empty for none
    std::string text;
    // Separate from the code, as a save can raise an error after the new file has taken the old
    // one's place.
    bool newFileInPlace;
};

// GoogleTest finds this by argument type and prints the name in its messages, not the raw bytes of
// the case.
void PrintTo(const SaveFaultCase& c, std::ostream* out)
{
    *out << c.name;
}

class SaveFaultTest : public DataFileFaultTest, public testing::WithParamInterface<SaveFaultCase> {};

TEST_P(SaveFaultTest, LeavesAWholeFileAndNoTemporaryOne)
{
    const SaveFaultCase& c = GetParam();
    const std::string newBytes = NewBytes();
    {
        // The guard ends with this block, so the checks below read the folder through undisturbed
        // calls.
        TInjected injected(c.injection);
        if (!c.code)
            EXPECT_NO_THROW(file_.SaveData(new_));
        else
            ExpectHistoryError([&] { file_.SaveData(new_); }, c.code, About(c.text, path_));
    }
    // Comparing all the bytes rules out a mix of both histories or a file cut short.
    EXPECT_EQ(ReadFile(path_), c.newFileInPlace ? newBytes : oldBytes_);
    EXPECT_EQ(FolderEntries(folder_.Path()), std::vector<std::string>{"data.qtx"});
    EXPECT_EQ(EntryCount(new_), 5000u) << "the history in memory is untouched";
}

// The passes choose the step. {Write, 1} lets one write through and fails the next. The first
// fsync is the file's and the second the folder's, so {Fsync, 1} strikes once the new file is in
// place. In the last case the first write is interrupted and the later ones move at most 1000
// bytes each, yet the save must come out whole. The lambda turns the name into a part of the
// test's name, so names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveFaultTest,
    testing::Values(
        SaveFaultCase{"WriteFindsTheDiskFull", {Call::Write, 1, ENOSPC}, IOCode::DiskFull, "Disk full", false},
        SaveFaultCase{"SyncFindsTheDiskFull", {Call::Fsync, 0, ENOSPC}, IOCode::DiskFull, "Disk full", false},
        SaveFaultCase{"SyncFails", {Call::Fsync, 0, EIO}, std::make_error_code(std::errc::io_error), IOError5, false},
        SaveFaultCase{"CloseFails", {Call::Close, 0, EIO}, std::make_error_code(std::errc::io_error), IOError5, false},
        SaveFaultCase{
            "RenameFails", {Call::Rename, 0, EIO}, std::make_error_code(std::errc::io_error), IOError5, false},
        // The new file is in place; only its survival of a power cut is in doubt.
        SaveFaultCase{
            "FolderSyncFails", {Call::Fsync, 1, EIO}, std::make_error_code(std::errc::io_error), IOError5, true},
        // File systems that cannot sync a folder say so; the save is done.
        SaveFaultCase{"FolderSyncInvalid", {Call::Fsync, 1, EINVAL}, {}, "", true},
        SaveFaultCase{"FolderSyncNotSupported", {Call::Fsync, 1, ENOTSUP}, {}, "", true},
        SaveFaultCase{"ShortAndInterruptedWrites", {Call::Write, 0, EINTR, 1000}, {}, "", true}),
    [](const auto& info) { return info.param.name; });

// One fault during a load, the error it must raise and how much of the history must survive it.
struct LoadFaultCase {
    const char* name;
    TInjection injection;
    std::error_code code;  // empty for none
    std::string text;      // before the part naming the file
    // Entries read before the fault stay in the list, so this is not 0 for a load that fails
    // halfway.
    std::size_t entriesRead;
};

void PrintTo(const LoadFaultCase& c, std::ostream* out)
{
    *out << c.name;
}

// A history of 40,000 entries, which the load reads in more than two chunks.
class LoadFaultTest : public DataFileFaultTest, public testing::WithParamInterface<LoadFaultCase> {
protected:
    // 8000 times 5 makes the 40,000 entries. At 16,384 to a chunk they take three chunks, so a
    // fault at the second read leaves one whole chunk behind it.
    void SetUp() override
    {
        DataFileFaultTest::SetUp();
        FillHistory(larger_, "00-00-00-01-", 8000, 5, 45000);
    }

    TMACList larger_;
};

TEST_P(LoadFaultTest, KeepsWhatItReadAndTheFileItCouldNotRead)
{
    const LoadFaultCase& c = GetParam();
    // Saved and copied before the fault is armed; the copy is what the kept file is compared with
    // later.
    file_.SaveData(larger_);
    const std::string bytes = ReadFile(path_);
    TMACList loaded;
    {
        TInjected injected(c.injection);
        if (!c.code) {
            EXPECT_NO_THROW(file_.LoadData(loaded));
        } else {
            // The object whose load fails is the one that has a keep pending, so the same reader
            // must do the save below.
            TDataFile reader(path_);
            try {
                reader.LoadData(loaded);
                ADD_FAILURE() << "no error";
            } catch (const THistoryError& error) {
                // Ends the test here if no keep is pending, since the lines below take the path
                // out of the optional.
                ASSERT_TRUE(reader.PendingKeep());
                EXPECT_EQ(error.Code(), c.code);
                EXPECT_EQ(std::string(error.what()), c.text + ". The data file \"" + path_.string() +
                                                         "\" could not be read whole; it will be kept as \"" +
                                                         reader.PendingKeep()->string() +
                                                         "\" before the history is next saved");
            }
            // Copied before the save, as the pending keep can be gone once a save is done.
            const auto keptAs = *reader.PendingKeep();
            // The guard is still alive, but its one fault has been used and these cases set no
            // cap, so this save meets working calls.
            reader.SaveData(loaded);
            EXPECT_EQ(ReadFile(keptAs), bytes) << "the file that could not be read is kept as it was";
        }
    }
    EXPECT_EQ(EntryCount(loaded), c.entriesRead);
}

// The first case reads at most 100 bytes at a time after one interruption and must still give all
// the entries. The error of 0 in the last makes the second read report the end of the file
// although more records follow, which must raise an error and not pass for a shorter history.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadFaultTest,
    testing::Values(
        LoadFaultCase{"ShortAndInterruptedReads", {Call::Read, 0, EINTR, 100}, {}, "", 40000},
        // The first read takes 16,384 records, the most one chunk holds.
        LoadFaultCase{"ReadFails", {Call::Read, 1, EIO}, std::make_error_code(std::errc::io_error), IOError5, 16384},
        LoadFaultCase{"FileEndsEarly", {Call::Read, 1, 0}, IOCode::ReadBeyondEnd, "Read beyond end of file", 16384}),
    [](const auto& info) { return info.param.name; });

TEST_F(DataFileFaultTest, ASaveOverAFolderFailsAndLeavesIt)
{
    std::filesystem::remove(path_);
    std::filesystem::create_directory(path_);
    // Something inside the folder shows afterwards that the failed save neither replaced nor
    // emptied it.
    WriteFile(path_ / "inside", "x");
    ExpectHistoryError([&] { file_.SaveData(new_); }, IOCode::AccessDenied, About("File access denied", path_));
    EXPECT_EQ(ReadFile(path_ / "inside"), "x");
    EXPECT_EQ(FolderEntries(folder_.Path()), std::vector<std::string>{"data.qtx"});
}

TEST_F(DataFileFaultTest, AnUnreadFileThatVanishesBeforeTheSaveIsNotKept)
{
    std::filesystem::remove(path_);
    // A folder in place of the file makes the load fail for root too, whom missing read rights
    // would not stop.
    std::filesystem::create_directory(path_);
    TMACList loaded;
    EXPECT_THROW(file_.LoadData(loaded), THistoryError);
    ASSERT_TRUE(file_.PendingKeep());
    // Takes the unread item away between the failed load and the save. The save must then go
    // through with nothing to keep, and must forget the pending keep.
    std::filesystem::remove(path_);
    file_.SaveData(old_);
    EXPECT_EQ(ReadFile(path_), oldBytes_);
    EXPECT_FALSE(file_.PendingKeep());
    EXPECT_EQ(FolderEntries(folder_.Path()), std::vector<std::string>{"data.qtx"});
}

// A tmpfs of 64 KiB is a disk that really fills up, which root's reserved blocks elsewhere would hide.
class TSmallDisk final {
public:
    // Mounts of a new namespace can still spread to the one it came from, so everything is made
    // private before the tmpfs is mounted. If unshare fails, the mount is tried in the present
    // namespace and the destructor takes it away.
    explicit TSmallDisk(const std::filesystem::path& path) : path_(path)
    {
        std::filesystem::create_directory(path_);
        // In a mount namespace of its own the disk goes with the process, however that ends.
        if (::unshare(CLONE_NEWNS) == 0)
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
        mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=64k,mode=0700") == 0;
        // Taken at once, before another call changes errno. It means something only when the mount
        // failed.
        error_ = errno;
    }
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;
    // MNT_DETACH takes the disk out of the folder tree even if something on it is still in use,
    // where a plain unmount would fail as busy.
    ~TSmallDisk()
    {
        if (mounted_)
            ::umount2(path_.c_str(), MNT_DETACH);
    }

    bool Mounted() const { return mounted_; }
    int Error() const { return error_; }

private:
    std::filesystem::path path_;
    bool mounted_ = false;
    int error_ = 0;
};

TEST_F(DataFileFaultTest, AFullDiskKeepsThePreviousFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs to fill up needs root";
    TSmallDisk disk(folder_ / "disk");
    if (!disk.Mounted())
        GTEST_SKIP() << "mounting a small tmpfs failed (" << std::strerror(disk.Error())
                     << "), so there is no disk to fill up";
    TDataFile file(folder_ / "disk" / "data.qtx");
    // The small history fits on the disk, so there is a previous file to lose when the larger one
    // does not fit.
    file.SaveData(old_);

    ExpectHistoryError([&] { file.SaveData(new_); }, IOCode::DiskFull,
                       About("Disk full", folder_ / "disk" / "data.qtx"));
    EXPECT_EQ(ReadFile(folder_ / "disk" / "data.qtx"), oldBytes_);
    EXPECT_EQ(FolderEntries(folder_ / "disk"), std::vector<std::string>{"data.qtx"});
    // The small history could not be saved again if the failed save had left its part-written file
    // filling the disk.
    EXPECT_NO_THROW(file.SaveData(old_)) << "the failed save gave its space back";
}

// What an action came to, in a form that can be sent from a child process as text.
struct TOutcome {
    std::error_code code;  // empty when nothing was raised
    std::string text;
    std::string detail;  // what else the action saw
};

// Marks a failure of the test's own machinery. The tests expect other codes, so a child that could
// not do its work fails the test and cannot pass for a refused access.
const std::error_code Unreported = std::make_error_code(std::errc::no_child_process);

// Runs the action as another user when this is root (in a child dropped to nobody), else as this one.
TOutcome AsUnprivileged(const std::function<TOutcome()>& action)
{
    if (::geteuid() != 0)
        return action();
    int channel[2];
    if (::pipe(channel) != 0)
        return {Unreported, "no pipe", ""};
    // The child works on a copy of the memory, so whatever the action changes in captured objects
    // is lost with it, and all that a test wants to know must be in the outcome. A failed fork
    // takes the parent's way and ends with nothing reported.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        // Stands if a step of the drop fails, so the action is never run as root. Groups go first
        // and the user last, because without root's user id the process may no longer change its
        // groups.
        TOutcome outcome{Unreported, "could not become user 65534", ""};
        if (::setgroups(0, nullptr) == 0 && ::setresgid(65534, 65534, 65534) == 0 &&
            ::setresuid(65534, 65534, 65534) == 0)
            outcome = action();
        // The "io" tells the two kinds of code apart, as their numbers may overlap: a 5 of
        // IOCategory is sent as "5io", a 5 of another category as "5".
        const std::string message = std::to_string(outcome.code.value()) +
                                    (outcome.code.category() == IOCategory() ? "io" : "") + "\n" + outcome.text + "\n" +
                                    outcome.detail;
        // Calls the real write, so an armed fault cannot touch the report. The _exit after it
        // skips destructors and exit handlers, so the child does not clean up the fixture's folder
        // or go on with the test run.
        [[maybe_unused]] const auto written = __real_write(channel[1], message.data(), message.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    // The parent has closed its own writing end, without which the reads would never find the end
    // of the pipe. It reads everything before it waits, so a child with a long report cannot block
    // on a full pipe.
    std::string message;
    char buffer[256];
    for (ssize_t n; (n = __real_read(channel[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, static_cast<std::size_t>(n));
    ::close(channel[0]);
    // Waiting clears away the finished child. The status is not looked at: a child that died early
    // shows by its missing report.
    int status = 0;
    ::waitpid(child, &status, 0);
    // With no newline at all, first is npos and first + 1 wraps to 0, so the second search finds
    // nothing either and the report counts as missing.
    const auto first = message.find('\n');
    const auto second = message.find('\n', first + 1);
    if (second == std::string::npos)
        return {Unreported, "the child reported nothing", ""};
    const std::string code = message.substr(0, first);
    // stoi stops at the first character that is not a digit, so "5io" gives 5.
    const int value = std::stoi(code);
    return {code.ends_with("io") ? make_error_code(static_cast<IOCode>(value))
                                 : std::error_code(value, std::generic_category()),
            message.substr(first + 1, second - first - 1), message.substr(second + 1)};
}

// Turns only a THistoryError into a value; other exceptions pass through. The detail is left empty
// for the action to fill in.
TOutcome Outcome(const std::function<void()>& action)
{
    try {
        action();
        return {};
    } catch (const THistoryError& error) {
        return {error.Code(), error.what(), ""};
    }
}

class RightsTest : public DataFileFaultTest {
protected:
    void SetUp() override
    {
        DataFileFaultTest::SetUp();
        // Another user may enter the folder but, as it is not theirs, not write in it.
        std::filesystem::permissions(folder_.Path(), std::filesystem::perms::owner_all |
                                                         std::filesystem::perms::group_exec |
                                                         std::filesystem::perms::others_exec);
    }

    void WithoutWriteRights()
    {
        // Root's child is another user and already shut out by the folder's mode. A process that
        // is not root owns the folder, so its own right to write has to go.
        if (::geteuid() != 0)
            std::filesystem::permissions(folder_.Path(), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::remove);
    }

    void WithoutReadRights(const std::filesystem::path& path)
    {
        // This replaces the whole mode. For root's child it is enough that others have no rights;
        // an owner who is not root must lose the right too.
        std::filesystem::permissions(
            path, ::geteuid() == 0 ? std::filesystem::perms::owner_read : std::filesystem::perms::none);
    }
};

TEST_F(RightsTest, ASaveInAFolderWithoutWriteRightsKeepsThePreviousFile)
{
    WithoutWriteRights();
    const TOutcome outcome = AsUnprivileged([&] {
        return Outcome([&] {
            TDataFile file(path_);
            file.SaveData(new_);
        });
    });
    EXPECT_EQ(outcome.code, IOCode::AccessDenied);
    EXPECT_EQ(outcome.text, "File access denied");
    EXPECT_EQ(outcome.detail, std::filesystem::absolute(path_).string() + "\n");
    EXPECT_EQ(ReadFile(path_), oldBytes_);
    EXPECT_EQ(FolderEntries(folder_.Path()), std::vector<std::string>{"data.qtx"});
}

TEST_F(RightsTest, ADataFileWithoutReadRightsLoadsNothingAndIsKept)
{
    WithoutReadRights(path_);
    const TOutcome outcome = AsUnprivileged([&] {
        TMACList loaded;
        TDataFile file(path_);
        TOutcome result = Outcome([&] { file.LoadData(loaded); });
        // Added after the load, whether or not it failed: the count, a blank, then the path, which
        // is empty if no keep is pending.
        result.detail = std::to_string(loaded.Count()) + " " + file.PendingKeep().value_or("").string();
        return result;
    });
    // Cut at the first blank only, so a path with blanks in it stays whole.
    const std::string keptAs = outcome.detail.substr(outcome.detail.find(' ') + 1);
    EXPECT_EQ(outcome.code, IOCode::AccessDenied);
    EXPECT_EQ(outcome.text, "File access denied. The data file \"" + path_.string() +
                                "\" could not be read whole; it will be kept as \"" + keptAs +
                                "\" before the history is next saved");
    EXPECT_TRUE(outcome.detail.starts_with("0 ")) << "nothing was loaded";
    EXPECT_TRUE(keptAs.starts_with(path_.string() + ".")) << "kept beside the file: " << keptAs;
    // Gives the owner the right back, so that the check can read the file when the test is not run
    // as root. No save has followed, so the file still has its own name.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_read);
    EXPECT_EQ(ReadFile(path_), oldBytes_);
}

TEST_F(RightsTest, ACaptureFileWithoutReadRightsChangesNothing)
{
    const auto capture = folder_ / "ArpCache.txt";
    // One good row that would add an entry if it could be read.
    WriteFile(capture, "  10.0.0.1              aa-bb-cc-dd-ee-ff     dynamic\n");
    WithoutReadRights(capture);
    const TOutcome outcome = AsUnprivileged([&] {
        TCheckReport report;
        TOutcome result = Outcome([&] { ReadArpCache(old_, report, capture); });
        // Counted inside the action, because a child's changes to its copy of the list would never
        // be seen outside it.
        result.detail += std::to_string(report.Added()) + " " + std::to_string(EntryCount(old_));
        return result;
    });
    EXPECT_EQ(outcome.code, IOCode::AccessDenied);
    EXPECT_EQ(outcome.text, "File access denied");
    EXPECT_EQ(outcome.detail, std::filesystem::absolute(capture).string() + "\n0 6")
        << "not changed, the 6 entries as they were";
}

std::string Row(int n)
{
    std::string row =
        "  10." + std::to_string(n / 65536) + "." + std::to_string(n / 256 % 256) + "." + std::to_string(n % 256);
    // The MAC starts at column 24 in every row, which the test relies on when it cuts it out
    // again. A row is 54 bytes long.
    row.resize(24, ' ');
    char mac[32];
    std::snprintf(mac, sizeof mac, "00-00-00-00-%02x-%02x", n / 256 % 256, n % 256);
    return row + mac + "     dynamic\n";
}

// A listing of 3000 rows, over 150 KiB, so that it takes more than one read.
class CaptureFaultTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (int n = 0; n < Rows; ++n)
            listing_ += Row(n);
        WriteFile(capture_, listing_);
    }

    static constexpr int Rows = 3000;
    TTempFolder folder_;
    std::filesystem::path capture_ = folder_ / "ArpCache.txt";
    std::string listing_;
    TMACList macList_;
    TCheckReport report_;
    double clock_ = 0;
};

struct CaptureFaultCase {
    const char* name;
    TInjection injection;
    std::error_code code;  // empty for none
    std::string text;
    // Used only when an error is expected; without one all the rows must be there.
    bool someRowsRead;
};

void PrintTo(const CaptureFaultCase& c, std::ostream* out)
{
    *out << c.name;
}

class CaptureReadFaultTest : public CaptureFaultTest, public testing::WithParamInterface<CaptureFaultCase> {};

TEST_P(CaptureReadFaultTest, MergesTheRowsReadBeforeTheFault)
{
    const CaptureFaultCase& c = GetParam();
    {
        TInjected injected(c.injection);
        // The clock handed in counts up by one at each call, so the result does not hang on the
        // real time.
        const auto read = [&] { ReadArpCache(macList_, report_, capture_, [&] { return ++clock_; }); };
        if (!c.code)
            EXPECT_NO_THROW(read());
        else
            ExpectHistoryError(read, c.code, About(c.text, capture_));
    }
    // How many rows come before a later fault depends on the size of a read, so the test asks only
    // for some but not all of them.
    if (!c.code)
        EXPECT_EQ(macList_.Count(), static_cast<std::size_t>(Rows));
    else if (c.someRowsRead)
        EXPECT_TRUE(macList_.Count() > 0 && macList_.Count() < static_cast<std::size_t>(Rows)) << macList_.Count();
    else
        EXPECT_EQ(macList_.Count(), 0u);
    EXPECT_EQ(report_.Added(), macList_.Count() > 0);
    // Row i of the list must have the MAC of row i of the listing, so a row lost, doubled or
    // broken where two reads meet is found. ASSERT stops at the first difference and spares
    // thousands of messages.
    for (std::size_t i = 0; i < macList_.Count(); ++i)
        ASSERT_EQ(std::string(macList_[i].MAC().View()), Row(static_cast<int>(i)).substr(24, 17)) << "rows in order";
}

// With a cap of 7 bytes a row of 54 needs at least eight reads, so rows must be put together
// across reads. {Read, 1} lets the first read through, and the rows from it must be merged
// although the error is raised.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureReadFaultTest,
    testing::Values(
        CaptureFaultCase{"ShortAndInterruptedReads", {Call::Read, 0, EINTR, 7}, {}, "", true},
        CaptureFaultCase{
            "ReadFailsAtOnce", {Call::Read, 0, EIO}, std::make_error_code(std::errc::io_error), IOError5, false},
        CaptureFaultCase{
            "ReadFailsLater", {Call::Read, 1, EIO}, std::make_error_code(std::errc::io_error), IOError5, true}),
    [](const auto& info) { return info.param.name; });

TEST_F(CaptureFaultTest, ACaptureFileThatVanishesBetweenChecksChangesNothing)
{
    ReadArpCache(macList_, report_, capture_);
    std::filesystem::remove(capture_);
    // A fresh report, since the first check has already noted its additions in the fixture's.
    TCheckReport report;
    ExpectHistoryError([&] { ReadArpCache(macList_, report, capture_); }, IOCode::FileNotFound,
                       About("File not found", capture_));
    EXPECT_FALSE(report.Added());
    EXPECT_EQ(macList_.Count(), static_cast<std::size_t>(Rows));
}

}  // namespace
}  // namespace brellion
