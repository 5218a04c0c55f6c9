#include "devicestore.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "datetime.h"
#include "ipv6.h"
#include "macaddress.h"
#include "openedstore.h"
#include "testsupport.h"

// POSIX leaves this declaration to the program. It has to stand at global scope, as inside the
// namespace it would name another variable.
extern char** environ;

namespace brellion {
namespace {

using Clock = std::chrono::steady_clock;
using TNameEntry = std::pair<std::uint64_t, TDeviceName>;

// The sqlite3 shell on a database, its standard input and output as pipes.
class TShell final {
public:
    // Starts the shell at once. Further arguments follow the database path; SQL given there is run
    // and the shell ends, while without it the shell takes its SQL from Send.
    explicit TShell(const std::filesystem::path& db, const std::vector<std::string>& arguments = {})
    {
        int in[2];
        int out[2];
        // With O_CLOEXEC the child loses all four descriptors at exec and keeps only the copies
        // made by dup2 as 0 and 1, which do not inherit the flag. Otherwise it would hold the
        // writing end of its own input, and closing that end in Wait would never look like the end
        // of input to it.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            throw std::system_error(errno, std::generic_category(), "pipe");
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<std::string> words{"sqlite3", "-batch", db.string()};
        words.insert(words.end(), arguments.begin(), arguments.end());
        // The pointers lead into the strings of words, so they are taken only once that vector has
        // its final size; growing it afterwards would move short strings and leave the pointers
        // dangling.
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        // The child's ends are closed here after the spawn. As long as this process held out[1]
        // itself, ReadUntil would never see the end of the output.
        const int spawned = ::posix_spawnp(&pid_, "sqlite3", &actions, nullptr, argv.data(), environ);
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        in_ = in[1];
        out_ = out[0];
        // posix_spawnp returns the error number instead of setting errno, so the result itself
        // goes into the exception.
        if (spawned != 0)
            throw std::system_error(spawned, std::generic_category(), "sqlite3");
    }
    // Not copyable, since two copies would close the same descriptors and wait for the same
    // process.
    TShell(const TShell&) = delete;
    TShell& operator=(const TShell&) = delete;
    // Ends the shell even when a test leaves early. After an explicit Wait this does nothing more.
    ~TShell() { Wait(); }

    void Send(std::string_view text)
    {
        // A pipe may take only part of the text, so the loop goes on with whatever is left.
        while (!text.empty()) {
            const ssize_t n = ::write(in_, text.data(), text.size());
            if (n <= 0)
                throw std::system_error(errno, std::generic_category(), "write to sqlite3");
            text.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    // What it prints up to and with the line, or to its end without one.
    std::string ReadUntil(std::optional<std::string_view> line)
    {
        // Reads one byte at a time, so that nothing behind the wanted line is taken from the pipe
        // and lost to a later call. This is slow, but the output in these tests is short.
        std::string text;
        char c = 0;
        while (::read(out_, &c, 1) == 1) {
            text += c;
            // The text is compared as an ending, not as a whole line: waiting for "locked" would
            // also stop at "unlocked". If the shell ends first, the loop stops too, and the caller
            // has to look at what came.
            if (c == '\n' && line && text.ends_with(std::string(*line) + "\n"))
                break;
        }
        return text;
    }

    // Closes its input, so that it ends, and returns its exit status.
    int Wait()
    {
        // Closing comes before waiting, because a shell that reads its SQL from the pipe ends only
        // at the end of its input. Output nobody has read must fit into the pipe, or the shell
        // would block on writing and the wait would not return; RunSQL therefore reads everything
        // first.
        if (in_ >= 0)
            ::close(std::exchange(in_, -1));
        // Only the first call can give the exit status. Later ones, and a shell that was never
        // started, give -1, the same as one ended by a signal.
        if (pid_ <= 0)
            return -1;
        int status = 0;
        ::waitpid(std::exchange(pid_, 0), &status, 0);
        if (out_ >= 0)
            ::close(std::exchange(out_, -1));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = 0;
    int in_ = -1;
    int out_ = -1;
};

// Runs the SQL in the sqlite3 shell and returns what it printed.
std::string RunSQL(const std::filesystem::path& db, const std::string& sql)
{
    // The SQL travels as an argument, so the shell exits after it without reading its input, and
    // ReadUntil without a line collects all of the standard output.
    TShell shell(db, {sql});
    const std::string printed = shell.ReadUntil(std::nullopt);
    // Error messages go to standard error, which is not captured, so a failing statement shows
    // here by the exit status together with the SQL.
    EXPECT_EQ(shell.Wait(), 0) << sql;
    return printed;
}

// The defaults are those of a row that only a name has created: no away time, no wish to be told,
// state unknown.
TStoredDevice Device(std::uint64_t mac, TDeviceName name, std::optional<int> away = std::nullopt, bool tell = false,
                     EPresenceState state = EPresenceState::Unknown)
{
    return {mac, std::move(name), away, tell, state};
}

std::vector<std::string> FilesIn(const TTempFolder& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no particular order; sorting lets tests compare whole lists and
    // pick files by their index.
    std::ranges::sort(names);
    return names;
}

// This and the helpers below fill one part of a batch and leave the others empty, so that a test
// writes just the kind of row it is about.
TStoreBatch WithSightings(std::vector<TStoredSighting> sightings)
{
    TStoreBatch batch;
    batch.Sightings = std::move(sightings);
    return batch;
}

TStoreBatch WithStates(std::vector<std::pair<std::uint64_t, EPresenceState>> states)
{
    TStoreBatch batch;
    batch.States = std::move(states);
    return batch;
}

TStoreBatch WithIntervals(std::vector<TPresenceInterval> intervals)
{
    TStoreBatch batch;
    batch.Intervals = std::move(intervals);
    return batch;
}

TStoreBatch WithEvents(std::vector<TStoreEvent> events)
{
    TStoreBatch batch;
    batch.Events = std::move(events);
    return batch;
}

// Drops and additions can go into the same batch, which lets a test check the order in which the
// store applies them.
TStoreBatch WithAddresses6(std::vector<TStoredAddress6> addresses,
                           std::vector<std::pair<std::uint64_t, TIPv6>> dropped = {})
{
    TStoreBatch batch;
    batch.Addresses6 = std::move(addresses);
    batch.DroppedAddresses6 = std::move(dropped);
    return batch;
}

TIPv6 IPv6(const std::string& text)
{
    const std::optional<TIPv6> ip = ParseIPv6(text);
    // ADD_FAILURE does not stop the test. It is marked as failed and goes on with a default
    // address, so that the helper can be used inside initializer lists.
    if (!ip)
        ADD_FAILURE() << "not an IPv6 address: " << text;
    return ip.value_or(TIPv6{});
}

class DeviceStoreTest : public testing::Test {
protected:
    // The folder has to be declared before the path, which is built from it during construction.
    TTempFolder folder_;
    std::filesystem::path path_ = folder_ / "brellion.sqlite";
};

TEST_F(DeviceStoreTest, ANewStoreHasTheSchemaInWALMode)
{
    {
        TDeviceStore store(path_);
        EXPECT_FALSE(store.ReadOnly());
        EXPECT_EQ(store.Problem(), "");
        EXPECT_EQ(store.Devices(), std::vector<TStoredDevice>{});
        EXPECT_EQ(store.Sightings(), std::vector<TStoredSighting>{});
        EXPECT_EQ(store.Events(), std::vector<TStoreEvent>{});
        EXPECT_EQ(store.Addresses6(), std::vector<TStoredAddress6>{});
    }
    EXPECT_EQ(RunSQL(path_,
                     "PRAGMA user_version; PRAGMA journal_mode; SELECT name FROM sqlite_schema WHERE "
                     "type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY name;"),
              "8\nwal\naddresses6\nalert_cursors\nauto_"
              "names\ndevices\nevents\nforgotten\nidentity\nlearning\nlinks\nmqtt_cursors\n"
              "outbox\noutbox_on\npresence\nsightings\nsignals\n");
    // Each store is told apart by an identity of its own.
    const std::string identity = RunSQL(path_, "SELECT id FROM identity;");
    EXPECT_EQ(identity.size(), 33u) << identity;
    const std::filesystem::path other = path_.parent_path() / "other.sqlite";
    TDeviceStore{other};
    EXPECT_NE(RunSQL(other, "SELECT id FROM identity;"), identity);
}

struct NameCase {
    const char* name;
    TDeviceName device;

    // googletest finds this through the argument's type and prints the case by its name instead of
    // dumping the bytes of the struct.
    friend void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }
};

class NameRoundTripTest : public DeviceStoreTest, public testing::WithParamInterface<NameCase> {};

TEST_P(NameRoundTripTest, ASavedNameReadsTheSame)
{
    // The name under test stands between two others, so that a value that spilled into a
    // neighbouring row, or cut the list short, would show. The last address is the highest one 48
    // bits can hold.
    const std::vector<TNameEntry> names{{0x000c29aabbcc, {"before", "", true}},
                                        {0x000c29aabbcd, GetParam().device},
                                        {0xffffffffffff, {"after", "last", false}}};
    // The temporary store is closed at the end of the statement, so each of the reads below opens
    // the file anew and nothing comes from memory.
    TDeviceStore(path_).SaveNames(names);
    const std::vector<TStoredDevice> expected{Device(names[0].first, names[0].second),
                                              Device(names[1].first, names[1].second),
                                              Device(names[2].first, names[2].second)};
    EXPECT_EQ(TDeviceStore(path_).Devices(), expected);
    EXPECT_EQ(TDeviceStore(path_, TDeviceStore::EAccess::Read).Devices(), expected);
    // The same device is looked up by its text form, 00-0c-29-aa-bb-cd for 0x000c29aabbcd, which
    // also covers the way from the store into the list of names.
    EXPECT_EQ(*NamesFromStore(TDeviceStore(path_)).Find("00-0c-29-aa-bb-cd"), GetParam().device);
}

// 32 times two characters makes 64 characters, but 160 bytes in UTF-8, as Ä takes two bytes and €
// three. A limit counted in bytes would cut this name.
const std::string LongestName = [] {
    std::string name;
    for (int i = 0; i < 32; ++i)
        name += "Ä€";
    return name;
}();

// The last argument makes each case's name part of the test's name. googletest wants these unique
// and without spaces or punctuation, hence the joined words.
INSTANTIATE_TEST_SUITE_P(Fields, NameRoundTripTest,
                         testing::Values(NameCase{"Plain", {"printer", "second floor", true}},
                                         NameCase{"CommasAndQuotes", {"Anna, \"phone\"", "a, b,,'", false}},
                                         NameCase{"LineBreaksInNote", {"nas", "line 1\nline 2\r\nline 3\n", false}},
                                         NameCase{"ControlCharactersOfAnOlderFile", {"a\x1b[31mb\t", "\r", false}},
                                         NameCase{"NonASCII", {"Annas Telefon ☎ 北京", "Grüße", true}},
                                         NameCase{"LongestName", {LongestName, "", false}},
                                         NameCase{"NoteOnly", {"", "seen at night", false}},
                                         NameCase{"SQLLike", {"'); DROP TABLE devices; --", "%_", false}},
                                         NameCase{"KnownOnly", {"", "", true}}),
                         [](const auto& info) { return info.param.name; });

TEST_F(DeviceStoreTest, SightingsAreUpsertedByAddressAndIPAndReadInOrder)
{
    TDeviceStore store(path_);
    // Written out of order on purpose. The address 0xffffffff does not fit a signed 32-bit
    // integer, so it would come back negative or cut if it passed through one.
    store.Write(WithSightings({{0xffffffffffff, 0xffffffff, 1'800'000'000, ESightingSource::Listener},
                               {2, 0x0a000002, 100, ESightingSource::Kernel},
                               {2, 0x0a000001, 101, ESightingSource::Listing},
                               {1, 0xc0a80001, 102, ESightingSource::Kernel}}));
    // Address 2 with 0x0a000001 is there already, so its time goes from 101 to 200 and its source
    // from Listing to Kernel. Its other row, with 0x0a000002, keeps the time 100: only both values
    // together make the key.
    store.Write(WithSightings({{2, 0x0a000001, 200, ESightingSource::Kernel}}));
    const std::vector<TStoredSighting> expected{{1, 0xc0a80001, 102, ESightingSource::Kernel},
                                                {2, 0x0a000001, 200, ESightingSource::Kernel},
                                                {2, 0x0a000002, 100, ESightingSource::Kernel},
                                                {0xffffffffffff, 0xffffffff, 1'800'000'000, ESightingSource::Listener}};
    EXPECT_EQ(store.Sightings(), expected);
    EXPECT_EQ(TDeviceStore(path_, TDeviceStore::EAccess::Read).Sightings(), expected);
}

TEST_F(DeviceStoreTest, IntervalsAreUpsertedByStartAndReadFromSince)
{
    TDeviceStore store(path_);
    // The start 500 comes last here and is read first below, as the order is that of the start
    // times and not of the writing.
    store.Write(WithIntervals({{7, 1000, 1100}, {7, 2000, 2050}, {8, 1500, 1600}, {7, 500, 900}}));
    // An interval that goes on is written again with the same start: 2000 to 2050 becomes 2000 to
    // 2500, and no second row appears.
    store.Write(WithIntervals({{7, 2000, 2500}}));
    EXPECT_EQ(store.Intervals(7, 0), (std::vector<TPresenceInterval>{{7, 500, 900}, {7, 1000, 1100}, {7, 2000, 2500}}));
    // What counts is the end, and the limit is included: since 1100 still gives the interval from
    // 1000 to 1100, but no longer the one that ended at 900.
    EXPECT_EQ(store.Intervals(7, 1100), (std::vector<TPresenceInterval>{{7, 1000, 1100}, {7, 2000, 2500}}));
    EXPECT_EQ(store.Intervals(7, 2501), std::vector<TPresenceInterval>{});
    EXPECT_EQ(store.Intervals(9, 0), std::vector<TPresenceInterval>{});
    EXPECT_EQ(TDeviceStore(path_, TDeviceStore::EAccess::Read).Intervals(8, 0),
              (std::vector<TPresenceInterval>{{8, 1500, 1600}}));
}

TEST_F(DeviceStoreTest, EventsAreAppendedInOrder)
{
    // The times go backwards, 300 and then 100, so reading by time instead of by order of writing
    // would fail.
    const std::vector<TStoreEvent> first{{300, EEventKind::NewDevice, 5, "10.0.0.5", ""},
                                         {100, EEventKind::IPChange, 5, "", "10.0.0.5 -> 10.0.0.6"}};
    // Two equal events in one batch must stay two rows; events have no key made of their content
    // that would merge them.
    const std::vector<TStoreEvent> second{{200, EEventKind::Flood, 0, "", "4096"},
                                          {200, EEventKind::Flood, 0, "", "4096"},
                                          {201, EEventKind::GatewayChanged, 0xffffffffffff, "10.0.0.1", "Grüße\n'"}};
    TDeviceStore store(path_);
    store.Write(WithEvents(first));
    store.Write(WithEvents(second));
    std::vector<TStoreEvent> all = first;
    all.insert(all.end(), second.begin(), second.end());
    EXPECT_EQ(store.Events(), all);
    EXPECT_EQ(TDeviceStore(path_, TDeviceStore::EAccess::Read).Events(), all);
}

TEST_F(DeviceStoreTest, StatesAddTheDeviceWhenMissing)
{
    TDeviceStore store(path_);
    // Neither device has a row yet, so writing the state has to create one with an empty name and
    // no presence wish.
    store.Write(WithStates({{3, EPresenceState::Here}, {4, EPresenceState::Gone}}));
    // Now the row exists and only its state changes. Device 4 is not in this batch and stays Gone.
    store.Write(WithStates({{3, EPresenceState::Quiet}}));
    EXPECT_EQ(store.Devices(), (std::vector<TStoredDevice>{Device(3, {}, std::nullopt, false, EPresenceState::Quiet),
                                                           Device(4, {}, std::nullopt, false, EPresenceState::Gone)}));
}

TEST_F(DeviceStoreTest, NamesAndPresenceKeepEachOthersColumns)
{
    TDeviceStore store(path_);
    // An away time of 0 and none at all are different settings: the 0 has to come back as 0, not
    // as nullopt.
    store.SavePresenceWish(1, 0, true);
    store.SavePresenceWish(2, 45, false);
    store.SavePresenceWish(3, std::nullopt, true);
    store.Write(WithStates({{1, EPresenceState::Here}, {2, EPresenceState::Gone}}));
    store.SaveNames(std::vector<TNameEntry>{{1, {"one", "note", true}}, {2, {"two", "", false}}});
    // Three calls have written into the same rows, each its own columns. Device 3 got neither a
    // name nor a state, so it still has the defaults for both.
    EXPECT_EQ(store.Devices(),
              (std::vector<TStoredDevice>{Device(1, {"one", "note", true}, 0, true, EPresenceState::Here),
                                          Device(2, {"two", "", false}, 45, false, EPresenceState::Gone),
                                          Device(3, {}, std::nullopt, true)}));

    // An empty entry clears the name, note and known flag, nothing else.
    store.SaveNames(std::vector<TNameEntry>{{1, {}}, {3, {"three", "", false}}});
    // Here nullopt replaces the 45 stored before. It means that no time is set, not that the old
    // one is to be kept.
    store.SavePresenceWish(2, std::nullopt, true);
    store.Write(WithStates({{3, EPresenceState::Quiet}}));
    // Device 1 has lost its name, note and known flag but keeps its row, since the away time, the
    // wish and the state are still in it.
    const std::vector<TStoredDevice> expected{
        Device(1, {}, 0, true, EPresenceState::Here),
        Device(2, {"two", "", false}, std::nullopt, true, EPresenceState::Gone),
        Device(3, {"three", "", false}, std::nullopt, true, EPresenceState::Quiet)};
    EXPECT_EQ(store.Devices(), expected);
    EXPECT_EQ(TDeviceStore(path_).Devices(), expected);
}

TEST_F(DeviceStoreTest, AChosenKindAndTheOtherColumnsKeepEachOther)
{
    TDeviceStore store(path_);
    store.SaveNames(std::vector<TNameEntry>{{1, {"one", "", true}}});
    store.SavePresenceWish(1, 30, true);
    store.SaveChosenKind(1, EKind::Printer);
    store.SaveChosenKind(2, EKind::Tablet);
    store.SaveNames(std::vector<TNameEntry>{{1, {"uno", "", true}}, {2, {"two", "", false}}});
    store.Write(WithStates({{2, EPresenceState::Here}}));
    TStoredDevice one = Device(1, {"uno", "", true}, 30, true);
    one.ChosenKind = EKind::Printer;
    TStoredDevice two = Device(2, {"two", "", false}, std::nullopt, false, EPresenceState::Here);
    two.ChosenKind = EKind::Tablet;
    EXPECT_EQ(store.Devices(), (std::vector<TStoredDevice>{one, two}));

    // Back to automatic; kept across opening.
    store.SaveChosenKind(2, EKind::Unknown);
    two.ChosenKind = EKind::Unknown;
    EXPECT_EQ(TDeviceStore(path_, TDeviceStore::EAccess::Read).Devices(), (std::vector<TStoredDevice>{one, two}));
}

TEST_F(DeviceStoreTest, ALargeFlushArrivesWhole)
{
    // Addresses rise along with the index, so the batch is already in the order in which Sightings
    // returns rows and can be compared as it is.
    TStoreBatch batch;
    for (std::uint32_t i = 0; i < 65'536; ++i)
        batch.Sightings.push_back({0x020000000000u + i, 0x0a000000u + i, 1000 + i, ESightingSource::Listener});
    TDeviceStore store(path_);
    store.Write(batch);
    EXPECT_EQ(store.Sightings(), batch.Sightings);
}

TEST_F(DeviceStoreTest, ReadAccessCreatesNothingAndWritesNothing)
{
    {
        // Read access to a path without a file is no error. The store behaves as an empty one, and
        // only the calls that write raise.
        TDeviceStore missing(path_, TDeviceStore::EAccess::Read);
        EXPECT_TRUE(missing.ReadOnly());
        EXPECT_EQ(missing.Problem(), "");
        EXPECT_EQ(missing.Devices(), std::vector<TStoredDevice>{});
        EXPECT_EQ(missing.Sightings(), std::vector<TStoredSighting>{});
        EXPECT_EQ(missing.Intervals(1, 0), std::vector<TPresenceInterval>{});
        EXPECT_EQ(missing.Events(), std::vector<TStoreEvent>{});
        EXPECT_EQ(missing.Addresses6(), std::vector<TStoredAddress6>{});
        // The message carries the path on a second line. All three writing calls must be refused
        // the same way, before anything touches the disk.
        ExpectHistoryError(
            [&] {
                missing.SaveNames(std::vector<TNameEntry>{{1, {"x", "", false}}});
            },
            std::errc::read_only_file_system, "The device store is open for reading only\n" + path_.string());
        ExpectHistoryError(
            [&] {
                missing.Write(WithStates({{1, EPresenceState::Here}}));
            },
            std::errc::read_only_file_system, "The device store is open for reading only\n" + path_.string());
        ExpectHistoryError([&] { missing.SavePresenceWish(1, 5, true); }, std::errc::read_only_file_system,
                           "The device store is open for reading only\n" + path_.string());
    }
    // Not even a lock or log file may be left behind by opening and reading.
    EXPECT_EQ(FilesIn(folder_), std::vector<std::string>{});

    // A store without its schema yet, as a writer leaves it for a moment, is read as empty and
    // not given one.
    RunSQL(path_, "PRAGMA journal_mode = WAL; CREATE TABLE other (x);");
    // The bytes are compared before and after the read, and the version is asked for at the end:
    // it must still be 0, as a reader sets up no tables.
    const std::string bytes = ReadFile(path_);
    EXPECT_EQ(TDeviceStore(path_, TDeviceStore::EAccess::Read).Devices(), std::vector<TStoredDevice>{});
    EXPECT_EQ(ReadFile(path_), bytes);
    EXPECT_EQ(RunSQL(path_, "PRAGMA user_version;"), "0\n");
}

constexpr std::uint64_t Phone = 0x001122334455;

TEST_F(DeviceStoreTest, IPv6AddressesAreUpsertedWithTheWidestTimesAndDropped)
{
    // The two addresses of one device differ in scope and kind, and the router belongs to another
    // device, so mixed-up columns or rows would show in the first comparison.
    const TStoredAddress6 linkLocal{
        Phone, IPv6("fe80::211:22ff:fe33:4455"), 100, 200, EIPv6Scope::LinkLocal, EInterfaceID::HardwareDerived};
    const TStoredAddress6 temporary{Phone, IPv6("2001:db8:1::7e:1"), 150,
                                    160,   EIPv6Scope::Global,       EInterfaceID::Temporary};
    const TStoredAddress6 router{0xffffffffffff,          IPv6("fd00::1"),     1'800'000'000, 1'800'000'000,
                                 EIPv6Scope::UniqueLocal, EInterfaceID::Other, true};
    TDeviceStore store(path_);
    store.Write(WithAddresses6({router, linkLocal, temporary}));
    EXPECT_EQ(store.Addresses6(), (std::vector<TStoredAddress6>{temporary, linkLocal, router}));
    EXPECT_EQ(RunSQL(path_, "SELECT ip FROM addresses6 ORDER BY mac, ip;"),
              "2001:db8:1::7e:1\nfe80::211:22ff:fe33:4455\nfd00::1\n")
        << "the addresses' RFC 5952 text, for people and other programs";

    // The earlier first sighting and the later last one stay, and the kind first stored, and a router stays one.
    store.Write(
        WithAddresses6({{Phone, linkLocal.IP, 120, 300, EIPv6Scope::LinkLocal, EInterfaceID::Other, true},
                        {router.MAC, router.IP, 50, 100, EIPv6Scope::UniqueLocal, EInterfaceID::Other, false}}));
    // Of the first times 100 and 120 the smaller stays, of the last times 200 and 300 the larger.
    // The kind remains HardwareDerived although Other came later, while the router flag is taken
    // over once it is true.
    TStoredAddress6 widened = linkLocal;
    widened.LastSeen = 300;
    widened.Router = true;
    // Here only the first time moves, from 1'800'000'000 to 50. The older last time 100 and the
    // false router flag change nothing.
    TStoredAddress6 earlier = router;
    earlier.FirstSeen = 50;
    EXPECT_EQ(store.Addresses6(), (std::vector<TStoredAddress6>{temporary, widened, earlier}));

    // A batch of drops alone is written; an address unknown to the store is no fault.
    store.Write(WithAddresses6({}, {{Phone, temporary.IP}, {Phone, IPv6("2001:db8::99")}, {router.MAC, linkLocal.IP}}));
    // Only the temporary address is gone. The third drop pairs the router's hardware address with
    // the phone's IP, and as both must match, the phone's own row stays.
    EXPECT_EQ(store.Addresses6(), (std::vector<TStoredAddress6>{widened, earlier}));

    // Dropped and seen again in one batch, an address starts anew.
    const TStoredAddress6 again{Phone, linkLocal.IP, 400, 400, EIPv6Scope::LinkLocal, EInterfaceID::Other};
    // Drops have to be applied before additions. The other way round the new row would be deleted
    // at once; without the drop, merging would give the times 100 to 400 and keep the old kind and
    // the router flag.
    store.Write(WithAddresses6({again}, {{Phone, linkLocal.IP}}));
    EXPECT_EQ(store.Addresses6(), (std::vector<TStoredAddress6>{again, earlier}));
    EXPECT_EQ(TDeviceStore(path_, TDeviceStore::EAccess::Read).Addresses6(),
              (std::vector<TStoredAddress6>{again, earlier}));
}

TEST_F(DeviceStoreTest, IPv6RowsOtherProgramsWroteAreReadAsFarAsTheyMakeSense)
{
    TDeviceStore store(path_);
    // Skipped are the plain text, the address with a zone, the prefix, the multicast address and
    // the loopback one. The address with blanks and capitals is read as 2001:db8::5, and the row
    // with scope 7 and kind 9 is kept with both corrected.
    RunSQL(
        path_,
        "INSERT INTO addresses6 VALUES "
        "(1, 'not an address', 1, 2, 3, 2, 0), (1, 'fe80::1%eth0', 1, 2, 1, 2, 0), "
        "(1, '2001:db8::/64', 1, 2, 3, 2, 0), (1, 'ff02::1', 1, 2, 3, 2, 0), (1, '::1', 1, 2, 3, 2, 0), "
        "(1, ' 2001:DB8:0::5 ', 10, 20, 3, 1, 1), (1, 'fe80::7', 10, 20, 7, 9, 0), (2, '2001:db8::5', 5, 6, 3, 3, 0);");
    // The store has been open since before the shell wrote, so this also shows that it reads the
    // table afresh instead of answering from memory.
    EXPECT_EQ(store.Addresses6(),
              (std::vector<TStoredAddress6>{
                  {1, IPv6("2001:db8::5"), 10, 20, EIPv6Scope::Global, EInterfaceID::HardwareDerived, true},
                  // The scope follows from the address; a kind unknown here claims nothing.
                  {1, IPv6("fe80::7"), 10, 20, EIPv6Scope::LinkLocal, EInterfaceID::Other},
                  {2, IPv6("2001:db8::5"), 5, 6, EIPv6Scope::Global, EInterfaceID::Temporary}}));
}

TEST_F(DeviceStoreTest, HeardNamesAreUpsertedBySourceKeepingTheLaterTime)
{
    TDeviceStore store(path_);
    TStoreBatch batch;
    // Source and device together are the key, so one device holds a name from each source side by
    // side.
    batch.AutoNames = {{Phone, ENameSource::MDNS, "anna-phone", 100}, {Phone, ENameSource::DHCP, "anna", 200}};
    store.Write(batch);
    // A renamed device is renamed; a refresh that arrives late does not take the time back.
    batch.AutoNames = {{Phone, ENameSource::MDNS, "annas-phone", 300}, {Phone, ENameSource::DHCP, "anna", 150}};
    store.Write(batch);
    // Source 9 is none this program knows. Such a row must be passed over on reading rather than
    // fail the whole list.
    RunSQL(path_, "INSERT INTO auto_names VALUES (7, 9, 'from a later program', 1);");
    // The MDNS name changed and its time rose to 300. The DHCP refresh came with 150, so the 200
    // stands.
    const std::vector<THeardName> expected{{Phone, ENameSource::DHCP, "anna", 200},
                                           {Phone, ENameSource::MDNS, "annas-phone", 300}};
    EXPECT_EQ(store.AutoNames(), expected);
    EXPECT_EQ(ReadStoreContents(TDeviceStore(path_, TDeviceStore::EAccess::Read)).AutoNames.All(), expected);
}

TEST_F(DeviceStoreTest, LinksAreReplacedWholeAndReadBack)
{
    TDeviceStore store(path_);
    TDeviceLinks links;
    // A chain: 0x020000000002 belongs to 0x00000c000001, and 0x020000000003 is then linked to
    // 0x020000000002.
    links.Link(0x020000000002, 0x00000c000001);
    links.Link(0x020000000003, 0x020000000002);
    store.SaveLinks(links);
    EXPECT_EQ(store.Links().All(), links.All());
    links.Unlink(0x020000000002);
    store.SaveLinks(links);
    // The link that was undone must also be gone from the table, which an update of the remaining
    // rows alone would not achieve. What is left ties 0x020000000003 directly to 0x00000c000001.
    EXPECT_EQ(TDeviceStore(path_, TDeviceStore::EAccess::Read).Links().All(),
              (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0x020000000003, 0x00000c000001}}));
}

// The schema of the first version, as its stores still hold it.
const std::string FirstSchema = R"(
    CREATE TABLE devices (mac INTEGER PRIMARY KEY, name TEXT NOT NULL DEFAULT '', note TEXT NOT NULL DEFAULT '',
        known INTEGER NOT NULL DEFAULT 0, away_minutes INTEGER, tell_presence INTEGER NOT NULL DEFAULT 0,
        state INTEGER NOT NULL DEFAULT 0);
    CREATE TABLE sightings (mac INTEGER NOT NULL, ip INTEGER NOT NULL, last_seen INTEGER NOT NULL,
        source INTEGER NOT NULL, PRIMARY KEY (mac, ip)) WITHOUT ROWID;
    CREATE TABLE presence (mac INTEGER NOT NULL, start_time INTEGER NOT NULL, end_time INTEGER NOT NULL,
        PRIMARY KEY (mac, start_time)) WITHOUT ROWID;
    CREATE TABLE events (id INTEGER PRIMARY KEY AUTOINCREMENT, time INTEGER NOT NULL, kind INTEGER NOT NULL,
        mac INTEGER NOT NULL, ip TEXT NOT NULL, detail TEXT NOT NULL);
    PRAGMA user_version = 1;
)";

TEST_F(DeviceStoreTest, AFirstVersionStoreIsBroughtForwardWithAllItHeld)
{
    RunSQL(path_, "PRAGMA journal_mode = WAL;" + FirstSchema +
                      "INSERT INTO devices VALUES (1, 'printer', 'by the door', 1, 30, 1, 1), "
                      "(2, '', '', 0, NULL, 0, 3);"
                      "INSERT INTO sightings VALUES (1, 3325256705, 1000, 2), (2, 3325256706, 900, 3);"
                      "INSERT INTO presence VALUES (1, 500, 1000), (2, 100, 900);"
                      "INSERT INTO events (time, kind, mac, ip, detail) VALUES (900, 3, 2, '', '');");
    const std::vector<TStoredDevice> devices{
        Device(1, {"printer", "by the door", true}, 30, true, EPresenceState::Here),
        Device(2, {}, std::nullopt, false, EPresenceState::Gone)};
    const std::vector<TStoredSighting> sightings{{1, 0xc6336401, 1000, ESightingSource::Listener},
                                                 {2, 0xc6336402, 900, ESightingSource::Listing}};
    const std::vector<TStoreEvent> events{{900, EEventKind::Gone, 2, "", ""}};

    // Read as it is, without an IPv6 table, and left so.
    const std::string bytes = ReadFile(path_);
    {
        TDeviceStore reader(path_, TDeviceStore::EAccess::Read);
        EXPECT_EQ(reader.Devices(), devices);
        EXPECT_EQ(reader.Addresses6(), std::vector<TStoredAddress6>{});
        EXPECT_EQ(reader.AutoNames(), std::vector<THeardName>{});
        EXPECT_TRUE(reader.Links().Empty());
    }
    EXPECT_EQ(ReadFile(path_), bytes);

    // Nothing here reads the file itself while the store is open: closing it would drop the
    // process's locks, and the shell would then take itself for the last connection.
    TDeviceStore reader(path_, TDeviceStore::EAccess::Read);
    const std::vector<TStoredAddress6> addresses{
        {1, IPv6("2001:db8::1"), 1000, 1100, EIPv6Scope::Global, EInterfaceID::Other}};
    {
        TDeviceStore store(path_);
        EXPECT_FALSE(store.ReadOnly());
        EXPECT_EQ(store.Problem(), "");
        EXPECT_EQ(store.Devices(), devices);
        EXPECT_EQ(store.Sightings(), sightings);
        EXPECT_EQ(store.LatestIntervals(), (std::vector<TPresenceInterval>{{1, 500, 1000}, {2, 100, 900}}));
        EXPECT_EQ(store.Events(), events);
        EXPECT_EQ(store.Addresses6(), std::vector<TStoredAddress6>{});
        store.Write(WithAddresses6(addresses));
        store.Write(WithEvents({{1100, EEventKind::NewDevice, 1, "2001:db8::1", ""}}));
        EXPECT_EQ(store.Addresses6(), addresses);
        EXPECT_EQ(store.Events().size(), 2u);
        TStoreBatch recognised;
        recognised.Recognitions.push_back({1, EKind::Printer, "HP Jetdirect", "LaserJet M404", 80});
        store.Write(recognised);
    }
    EXPECT_EQ(RunSQL(path_, "SELECT mac, recognised_kind, system, model, kind_confidence FROM devices ORDER BY mac;"),
              "1|printer|HP Jetdirect|LaserJet M404|80\n2|unknown|||0\n");
    EXPECT_EQ(reader.Addresses6(), addresses) << "a reader that found the first version reads on";
    EXPECT_EQ(RunSQL(path_, "PRAGMA user_version;"), std::to_string(DeviceStoreVersion) + "\n");
    EXPECT_EQ(TDeviceStore(path_).Devices(), devices);
}

// Forgetting one device takes every row of it, the links to it among them, and nothing of
// another; a device's events are read newest first, and every device's intervals since a time.
TEST_F(DeviceStoreTest, ForgettingADeviceLeavesTheOthers)
{
    TDeviceStore store(path_);
    store.SaveNames(std::vector<TNameEntry>{{1, {"one", "", true}}, {2, {"two", "", false}}});
    TStoreBatch batch = WithIntervals({{1, 100, 200}, {2, 150, 300}, {2, 400, 500}});
    batch.Sightings = {{1, 0xc6336401, 200, ESightingSource::Listener}, {2, 0xc6336402, 500, ESightingSource::Kernel}};
    batch.Events = {{100, EEventKind::NewDevice, 1, "198.51.100.1", ""},
                    {150, EEventKind::NewDevice, 2, "198.51.100.2", ""},
                    {300, EEventKind::Gone, 2, "", ""}};
    batch.Addresses6 = {{1, IPv6("2001:db8::1"), 100, 200, EIPv6Scope::Global, EInterfaceID::Other}};
    batch.AutoNames = {{1, ENameSource::DHCP, "one-pc", 100}};
    store.Write(batch);
    TDeviceLinks links;
    links.Link(3, 1);
    links.Link(4, 2);
    store.SaveLinks(links);
    const std::vector<std::uint64_t> both{1, 2};
    EXPECT_EQ(store.EventsOf(both, 2).size(), 2u);
    EXPECT_EQ(store.EventsOf(both, 10).front().Event, (TStoreEvent{300, EEventKind::Gone, 2, "", ""}));
    EXPECT_EQ(store.IntervalsSince(250), (std::vector<TPresenceInterval>{{2, 150, 300}, {2, 400, 500}}));

    store.Forget(1, 1000);
    EXPECT_EQ(store.Devices(), (std::vector<TStoredDevice>{Device(2, {"two", "", false})}));
    EXPECT_EQ(store.Sightings().size(), 1u);
    EXPECT_EQ(store.IntervalsSince(0), (std::vector<TPresenceInterval>{{2, 150, 300}, {2, 400, 500}}));
    EXPECT_EQ(store.EventsOf(std::vector<std::uint64_t>{1}, 10), std::vector<TJournalEvent>{});
    EXPECT_EQ(store.Events().size(), 2u);
    EXPECT_EQ(store.Addresses6(), std::vector<TStoredAddress6>{});
    EXPECT_EQ(store.AutoNames(), std::vector<THeardName>{});
    EXPECT_EQ(store.Links().All(), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{4, 2}}));
    EXPECT_EQ(store.Forgotten(), (std::vector<std::pair<std::uint64_t, TUnixTime>>{{1, 1000}}));
}

// The learning start is written once: a later start proposing another keeps the first, across a
// reopening; a reader sees it and a store of a newer program takes none.
TEST_F(DeviceStoreTest, LearningStartIsKeptOnce)
{
    {
        TDeviceStore store(path_);
        EXPECT_EQ(store.LearningStart(), std::nullopt);
        EXPECT_EQ(store.KeepLearningStart(1000), 1000);
        EXPECT_EQ(store.KeepLearningStart(2000), 1000);
    }
    EXPECT_EQ(TDeviceStore(path_).KeepLearningStart(3000), 1000);
    EXPECT_EQ(TDeviceStore(path_, TDeviceStore::EAccess::Read).LearningStart(), std::optional<TUnixTime>(1000));

    const std::filesystem::path newer = path_.parent_path() / "newer.sqlite";
    {
        TDeviceStore made(newer);
    }
    RunSQL(newer, "PRAGMA user_version = " + std::to_string(DeviceStoreVersion + 1) + ";");
    TDeviceStore readOnly(newer);
    ASSERT_TRUE(readOnly.ReadOnly());
    EXPECT_EQ(readOnly.KeepLearningStart(1000), 1000);
    EXPECT_EQ(readOnly.LearningStart(), std::nullopt);
}

TEST_F(DeviceStoreTest, ReadAccessSeesWhatAWriterCommitted)
{
    TDeviceStore writer(path_);
    writer.SaveNames(std::vector<TNameEntry>{{1, {"one", "", false}}});
    // Opened between two commits, the reader must show both. A store that read everything once at
    // opening would miss the second.
    TDeviceStore reader(path_, TDeviceStore::EAccess::Read);
    writer.SaveNames(std::vector<TNameEntry>{{2, {"two", "", false}}});
    EXPECT_EQ(reader.Devices(),
              (std::vector<TStoredDevice>{Device(1, {"one", "", false}), Device(2, {"two", "", false})}));
}

// A names file as older versions wrote it.
const std::string NamesFile =
    "mac,name,known,note\r\n"
    "00-00-00-00-00-01,Printer,yes,\"2nd floor\nby the window\"\r\n"
    "00-00-00-00-00-02,\"Anna, phone\",no,\r\n";

TEST_F(DeviceStoreTest, AnOldNamesFileMovesInOnce)
{
    const auto names = folder_ / "names.csv";
    WriteFile(names, NamesFile);
    TDeviceStore store(path_);
    // Device 1 has a presence wish and an old name, device 3 only a name. The import should
    // replace the name of the first, leave its wish alone and not touch the third, which the file
    // does not mention.
    store.SavePresenceWish(1, 30, true);
    store.SaveNames(std::vector<TNameEntry>{{1, {"old", "", false}}, {3, {"kept", "", false}}});

    MoveNamesIntoStore(store, names);
    const std::vector<TStoredDevice> expected{Device(1, {"Printer", "2nd floor\nby the window", true}, 30, true),
                                              Device(2, {"Anna, phone", "", false}), Device(3, {"kept", "", false})};
    EXPECT_EQ(store.Devices(), expected);
    const auto files = FilesIn(folder_);
    // Four files, as the store is still open: the database, its -shm and -wal files and the names
    // file under its new name, which sorts last.
    ASSERT_EQ(files.size(), 4U) << testing::PrintToString(files);
    EXPECT_EQ(files[0], "brellion.sqlite");
    EXPECT_TRUE(std::regex_match(files[3], std::regex(R"(names\.csv\.imported-\d{8}-\d{6})"))) << files[3];
    EXPECT_EQ(ReadFile(folder_ / files[3]), NamesFile);

    // A second start finds no file and changes nothing.
    store.SaveNames(std::vector<TNameEntry>{{2, {"renamed", "", false}}});
    // If the kept file were read again, device 2 would be called "Anna, phone" once more.
    MoveNamesIntoStore(store, names);
    EXPECT_EQ(store.Devices()[1].Name.Name, "renamed");
    EXPECT_EQ(FilesIn(folder_), files);

    // A file that comes back gets another name beside the first.
    WriteFile(names, NamesFile);
    // This is likely to happen within the same second as the first move, so the time in the name
    // alone would not keep the two apart. The file is imported in full again, which turns
    // "renamed" back.
    MoveNamesIntoStore(store, names);
    const auto twice = FilesIn(folder_);
    ASSERT_EQ(twice.size(), 5U) << testing::PrintToString(twice);
    EXPECT_EQ(store.Devices(), expected);
}

TEST_F(DeviceStoreTest, AnImportedNameIsNeverOverwritten)
{
    const auto names = folder_ / "names.csv";
    // Every name the move could choose within the next seconds is taken.
    std::set<std::string> taken;
    // Times count in days, so one second is 1 / 86400. The names for this second and the next two
    // are taken, which leaves the move time to start a little later.
    const double now = Now();
    for (int second = 0; second < 3; ++second) {
        const auto at = *DecodeDateTime(now + second / 86400.0);
        char name[64];
        std::snprintf(name, sizeof name, "names.csv.imported-%04d%02d%02d-%02d%02d%02d", at.Year, at.Month, at.Day,
                      at.Hour, at.Minute, at.Second);
        WriteFile(folder_ / name, "kept before");
        taken.insert(name);
    }
    WriteFile(names, NamesFile);
    TDeviceStore store(path_);
    MoveNamesIntoStore(store, names);
    for (const std::string& name : taken)
        EXPECT_EQ(ReadFile(folder_ / name), "kept before");
    bool moved = false;
    // With the plain name taken, the move has to add -2 and must bring the file's content along
    // unchanged.
    for (const std::string& name : FilesIn(folder_))
        moved = moved || (std::regex_match(name, std::regex(R"(names\.csv\.imported-\d{8}-\d{6}-2)")) &&
                          ReadFile(folder_ / name) == NamesFile);
    EXPECT_TRUE(moved) << testing::PrintToString(FilesIn(folder_));
}

TEST_F(DeviceStoreTest, ADamagedNamesFileRaisesAndMovesNothingIn)
{
    const auto names = folder_ / "names.csv";
    const std::string damaged = "mac,name,known,note\r\n<h1>x</h1>,a,no,\r\n";
    WriteFile(names, damaged);
    TDeviceStore store(path_);
    try {
        // Caught by hand because only the beginning of the message is compared; what follows it is
        // left open.
        MoveNamesIntoStore(store, names);
        ADD_FAILURE() << "no error";
    } catch (const THistoryError& error) {
        EXPECT_EQ(error.Code(), std::errc::invalid_argument);
        EXPECT_TRUE(std::string(error.what())
                        .starts_with("The names file \"" + names.string() +
                                     "\" is damaged (line 2: bad address \"<h1>x</h1>\")"))
            << error.what();
    }
    // The file is checked as a whole before anything is saved, so no row may have arrived.
    EXPECT_EQ(store.Devices(), std::vector<TStoredDevice>{});
    // Kept aside as damaged, as before the store, and not as imported.
    std::vector<std::string> kept;
    for (const std::string& file : FilesIn(folder_))
        if (file.starts_with("names.csv"))
            kept.push_back(file);
    ASSERT_EQ(kept.size(), 1U) << testing::PrintToString(kept);
    EXPECT_TRUE(std::regex_match(kept[0], std::regex(R"(names\.csv\.damaged-\d{8}-\d{6})"))) << kept[0];
    EXPECT_EQ(ReadFile(folder_ / kept[0]), damaged);
}

TEST_F(DeviceStoreTest, ANamesFileThatCannotBeReadRaisesAndStays)
{
    const auto names = folder_ / "names.csv";
    // A directory cannot be read as a file even by root, whom file permissions would not stop, so
    // the failure occurs whoever runs the test.
    std::filesystem::create_directory(names);
    TDeviceStore store(path_);
    ExpectHistoryError(
        [&] { MoveNamesIntoStore(store, names); }, IOCode::AccessDenied,
        "File access denied. The names file \"" + names.string() + "\" could not be read; it stays as it is");
    EXPECT_TRUE(std::filesystem::is_directory(names));
}

// Writes a store whose schema version is the next one's.
void MakeNewerStore(const std::filesystem::path& path)
{
    // The rows go in while the version is still the current one. Once the number is raised, the
    // store refuses every write.
    TDeviceStore(path).SaveNames(std::vector<TNameEntry>{{1, {"from the newer one", "", true}}});
    TDeviceStore(path).Write(WithAddresses6({{1, IPv6("2001:db8::1"), 1, 2, EIPv6Scope::Global, EInterfaceID::Other}}));
    RunSQL(path, "PRAGMA user_version = " + std::to_string(DeviceStoreVersion + 1) + ";");
}

TEST_F(DeviceStoreTest, ANewerStoreIsReadButNeverChanged)
{
    // The number comes from DeviceStoreVersion, so this test keeps its meaning when the schema
    // moves on.
    MakeNewerStore(path_);
    const auto names = folder_ / "names.csv";
    WriteFile(names, NamesFile);
    const std::string bytes = ReadFile(path_);
    {
        // Opened for writing, yet it reports itself as read only. The reason is in Problem, and
        // nothing is raised before something is to be written.
        TDeviceStore store(path_);
        EXPECT_TRUE(store.ReadOnly());
        EXPECT_EQ(store.Problem(), path_.string() + " was written by a newer Brellion; it is read but not changed");
        EXPECT_EQ(store.Devices(), std::vector<TStoredDevice>{Device(1, {"from the newer one", "", true})});
        EXPECT_EQ(store.Addresses6().size(), 1u);
        // A refused write repeats the text of Problem and adds the path on a line of its own.
        const std::string refused =
            path_.string() + " was written by a newer Brellion; it is read but not changed\n" + path_.string();
        ExpectHistoryError(
            [&] {
                store.SaveNames(std::vector<TNameEntry>{{1, {"x", "", false}}});
            },
            std::errc::read_only_file_system, refused);
        ExpectHistoryError([&] { store.SavePresenceWish(1, 5, true); }, std::errc::read_only_file_system, refused);
        ExpectHistoryError(
            [&] {
                store.Write(WithSightings({{1, 2, 3, ESightingSource::Kernel}}));
            },
            std::errc::read_only_file_system, refused);
        // Moving names in is no error here. It has to leave the file alone, because renaming it
        // without saving its names would lose them.
        MoveNamesIntoStore(store, names);
        EXPECT_EQ(ReadFile(names), NamesFile) << "the names stay in their file";
        EXPECT_EQ(ReadFile(path_), bytes);
    }
    // Compared once more after closing, as the last connection to a database in WAL mode may still
    // write to it when it goes.
    EXPECT_EQ(ReadFile(path_), bytes);
    EXPECT_EQ(TDeviceStore(path_, TDeviceStore::EAccess::Read).Devices().size(), 1U);
    EXPECT_EQ(ReadFile(path_), bytes);
    EXPECT_EQ(RunSQL(path_, "PRAGMA user_version;"), std::to_string(DeviceStoreVersion + 1) + "\n");
}

struct DamageCase {
    const char* name;
    // Damages the closed store at the path.
    void (*damage)(const std::filesystem::path&);
    std::string reason;
    // The name that could still be read, and the counts told.
    std::vector<TStoredDevice> recovered;
    std::string counts;

    friend void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }
};

class DamagedStoreTest : public DeviceStoreTest, public testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedStoreTest, IsKeptAsideAndANewOneStarts)
{
    {
        TDeviceStore store(path_);
        TStoreBatch batch;
        for (std::uint32_t i = 0; i < 5000; ++i)
            batch.Sightings.push_back({i, i, i, ESightingSource::Kernel});
        store.Write(batch);
        store.SaveNames(std::vector<TNameEntry>{{1, {"kept", "", false}}});
    }
    GetParam().damage(path_);
    // A log left beside it goes along, and never comes to the new store.
    WriteFile(folder_ / "brellion.sqlite-wal", "not a log either");
    const std::string bytes = ReadFile(path_);

    // Reading finds the damage, or not, as far as it reads, and moves nothing.
    try {
        TDeviceStore(path_, TDeviceStore::EAccess::Read).Devices();
        EXPECT_NE(GetParam().name, std::string("Garbage"));
    } catch (const THistoryError& error) {
        EXPECT_EQ(error.Code(), std::errc::bad_message);
        EXPECT_TRUE(std::string(error.what()).starts_with("The device store is damaged: ")) << error.what();
    }
    EXPECT_EQ(ReadFile(path_), bytes);
    EXPECT_EQ(ReadFile(folder_ / "brellion.sqlite-wal"), "not a log either");

    TDeviceStore store(path_);
    EXPECT_FALSE(store.ReadOnly());
    const auto files = FilesIn(folder_);
    std::string kept;
    for (const std::string& file : files)
        if (std::regex_match(file, std::regex(R"(brellion\.sqlite\.damaged-\d{8}-\d{6})")))
            kept = file;
    ASSERT_FALSE(kept.empty()) << testing::PrintToString(files);
    EXPECT_EQ(ReadFile(folder_ / kept), bytes);
    EXPECT_EQ(ReadFile(folder_ / (kept + "-wal")), "not a log either");
    const std::string problem = store.Problem();
    const std::string start = "The device store \"" + path_.string() + "\" is damaged (";
    const std::string end = "); it was kept as \"" + (folder_ / kept).string() +
                            "\" and a new one was started with what could still be read from it: " + GetParam().counts;
    ASSERT_TRUE(problem.starts_with(start) && problem.ends_with(end)) << problem;
    EXPECT_EQ(problem.substr(start.size(), problem.size() - start.size() - end.size()), GetParam().reason);
    EXPECT_EQ(store.Devices(), GetParam().recovered);
    store.SaveNames(std::vector<TNameEntry>{{1, {"new", "", false}}});
    EXPECT_EQ(TDeviceStore(path_).Devices(), std::vector<TStoredDevice>{Device(1, {"new", "", false})});
    EXPECT_EQ(TDeviceStore(path_).Problem(), "");
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedStoreTest,
                         testing::Values(DamageCase{"Garbage",
                                                    [](const auto& path) { WriteFile(path, std::string(10000, 'x')); },
                                                    "file is not a database",
                                                    {},
                                                    "0 names, 0 notes and 0 sightings"},
                                         DamageCase{
                                             "Truncated",
                                             [](const auto& path) { std::filesystem::resize_file(path, 4096 * 3); },
                                             "database disk image is malformed",
                                             {Device(1, {"kept", "", false})},
                                             "1 name, 0 notes and 0 sightings"},
                                         DamageCase{"PagesOverwritten",
                                                    [](const auto& path) {
                                                        std::string bytes = ReadFile(path);
                                                        for (std::size_t i = 4096 * 2; i < bytes.size(); i += 4096)
                                                            bytes.replace(i, 64, std::string(64, '\xA5'));
                                                        WriteFile(path, bytes);
                                                    },
                                                    "database disk image is malformed",
                                                    {Device(1, {"kept", "", false})},
                                                    "1 name, 0 notes and 0 sightings"}),
                         [](const auto& info) { return info.param.name; });

// Where 4 KB of random bytes land in a store of 10 named devices and 5000 sightings.
struct RecoveryCase {
    const char* name;
    // The first damaged byte, from the file's size and the first page the sightings' rows are on.
    std::size_t (*offset)(std::size_t size, std::size_t firstLeaf);

    friend void PrintTo(const RecoveryCase& c, std::ostream* out) { *out << c.name; }
};

class RecoveryTest : public DeviceStoreTest, public testing::WithParamInterface<RecoveryCase> {};

TEST_P(RecoveryTest, WhatTheUndamagedPagesHoldComesOver)
{
    constexpr std::uint32_t Sightings = 5000;
    constexpr std::size_t Page = 4096;
    std::vector<TStoredDevice> devices;
    {
        TDeviceStore store(path_);
        std::vector<TNameEntry> names;
        for (std::uint64_t i = 0; i < 10; ++i)
            names.push_back(
                {0x00163E000000 + i,
                 {"device " + std::to_string(i), i % 3 == 0 ? "note " + std::to_string(i) : "", i % 2 == 0}});
        store.SaveNames(names);
        TStoreBatch batch;
        for (std::uint32_t i = 0; i < Sightings; ++i)
            batch.Sightings.push_back({i, i, i, ESightingSource::Kernel});
        store.Write(batch);
        devices = store.Devices();
    }
    // The rows on each page of the sightings, as the file holds them before the damage.
    std::map<std::size_t, std::size_t> rows;
    std::istringstream leaves(
        RunSQL(path_, "SELECT pageno, ncell FROM dbstat WHERE name = 'sightings' AND pagetype = 'leaf';"));
    for (std::string line; std::getline(leaves, line);)
        rows[std::stoul(line)] = std::stoul(line.substr(line.find('|') + 1));
    ASSERT_GT(rows.size(), 4U);

    std::string bytes = ReadFile(path_);
    const std::size_t offset = GetParam().offset(bytes.size(), rows.begin()->first);
    std::mt19937 random(20270103);
    for (std::size_t i = offset; i < offset + Page; ++i)
        bytes[i] = static_cast<char>(random() & 0xFF);
    WriteFile(path_, bytes);
    // The row between two damaged pages, on the page above them, is reached from neither side.
    std::size_t lost = offset % Page == 0 ? 0 : 1;
    for (std::size_t page = offset / Page + 1; page <= (offset + Page - 1) / Page + 1; ++page) {
        ASSERT_TRUE(rows.contains(page)) << "page " << page << " holds more than sightings' rows";
        lost += rows[page];
    }

    TDeviceStore store(path_);
    std::string kept;
    for (const std::string& file : FilesIn(folder_))
        if (std::regex_match(file, std::regex(R"(brellion\.sqlite\.damaged-\d{8}-\d{6})")))
            kept = file;
    ASSERT_FALSE(kept.empty());
    EXPECT_TRUE(ReadFile(folder_ / kept) == bytes) << "the damaged file is kept as it was";
    EXPECT_EQ(store.Devices(), devices);
    const std::vector<TStoredSighting> sightings = store.Sightings();
    EXPECT_EQ(sightings.size(), Sightings - lost);
    ASSERT_FALSE(sightings.empty());
    // The rows past the damaged pages came over too.
    EXPECT_EQ(sightings.back().MAC, Sightings - 1);
    const std::string counts = "10 names, 4 notes and " + std::to_string(Sightings - lost) + " sightings";
    EXPECT_TRUE(store.Problem().ends_with(counts)) << store.Problem();
}

INSTANTIATE_TEST_SUITE_P(
    Damages, RecoveryTest,
    // Just past the header of a page near the middle, whatever the count of pages, so that the two
    // pages hit lose their rows whole: a page damaged only at its end still gives the rows it holds
    // in front.
    testing::Values(
        RecoveryCase{"MiddleOfTheFile", [](std::size_t size, std::size_t) { return size / 2 / 4096 * 4096 + 1048; }},
        RecoveryCase{"FirstSightingsPage", [](std::size_t, std::size_t firstLeaf) { return (firstLeaf - 1) * 4096; }}),
    [](const auto& info) { return info.param.name; });

TEST_F(DeviceStoreTest, ASecondDamagedStoreGetsAnotherName)
{
    WriteFile(path_, "first garbage, long enough to be no database header at all");
    // The temporary moves the garbage aside and leaves a new store at the path, which the next
    // WriteFile overwrites.
    EXPECT_NE(TDeviceStore(path_).Problem(), "");
    WriteFile(path_, "second garbage, long enough to be no database header at all");
    EXPECT_NE(TDeviceStore(path_).Problem(), "");
    // Both files are probably set aside within one second. Comparing the contents instead of the
    // names shows that neither replaced the other, whatever the second one was called.
    std::multiset<std::string> kept;
    for (const std::string& file : FilesIn(folder_))
        if (file.starts_with("brellion.sqlite.damaged-"))
            kept.insert(ReadFile(folder_ / file));
    EXPECT_EQ(kept, (std::multiset<std::string>{"first garbage, long enough to be no database header at all",
                                                "second garbage, long enough to be no database header at all"}));
}

// The sqlite3 shell holding the store's write lock, inside BEGIN IMMEDIATE, until it ends.
class TWritingShell final {
public:
    explicit TWritingShell(const std::filesystem::path& db) : shell_(db)
    {
        // The SELECT comes after the BEGIN, so its output shows that the shell has got past it.
        // Without waiting for that, the test could write before the shell had begun.
        shell_.Send("BEGIN IMMEDIATE;\nSELECT 'locked';\n");
        const std::string said = shell_.ReadUntil("locked");
        if (!said.ends_with("locked\n"))
            throw std::runtime_error("sqlite3 did not take the lock: " + said);
    }
    // At the end of its input the shell exits with the transaction still open, which SQLite rolls
    // back, and the lock is free when this returns.
    void End() { shell_.Wait(); }

private:
    TShell shell_;
};

// The action raises EBUSY after about the busy timeout.
void ExpectBusy(const std::function<void()>& action, const std::filesystem::path& path)
{
    // A steady clock, so that a change of the system time during the wait cannot disturb the
    // limits below.
    const auto start = Clock::now();
    ExpectHistoryError(action, std::errc::device_or_resource_busy,
                       "The device store is busy: another program is writing to it\n" + path.string());
    const auto waited = Clock::now() - start;
    // The lower limit shows that the store does wait for the lock instead of giving up at once,
    // the upper one that it does not wait on. Both leave room around one second for a slow
    // machine.
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LE(waited, std::chrono::milliseconds(2500));
}

TEST_F(DeviceStoreTest, AWriteWaitsAboutASecondForAnotherWriterThenChangesNothing)
{
    TDeviceStore store(path_);
    store.SaveNames(std::vector<TNameEntry>{{1, {"before", "", false}}});
    store.Write(WithSightings({{1, 1, 1, ESightingSource::Kernel}}));
    const TStoredAddress6 address{1, IPv6("2001:db8::1"), 1, 1, EIPv6Scope::Global, EInterfaceID::Other};
    store.Write(WithAddresses6({address}));
    const TStoreBatch batch{.Sightings = {{1, 1, 2, ESightingSource::Listener}, {2, 2, 2, ESightingSource::Kernel}},
                            .States = {{1, EPresenceState::Here}},
                            .Intervals = {{1, 1, 2}},
                            .Events = {{2, EEventKind::NewDevice, 2, "0.0.0.2", ""}},
                            .Addresses6 = {{2, IPv6("2001:db8::2"), 2, 2, EIPv6Scope::Global, EInterfaceID::Other}},
                            .DroppedAddresses6 = {{1, address.IP}},
                            .AutoNames = {},
                            .Signals = {},
                            .Recognitions = {}};
    const auto devices = store.Devices();
    const auto sightings = store.Sightings();

    TWritingShell shell(path_);
    ExpectBusy([&] { store.Write(batch); }, path_);
    ExpectBusy([&] { store.SaveNames(std::vector<TNameEntry>{{1, {"after", "", false}}}); }, path_);
    ExpectBusy([&] { store.SavePresenceWish(1, 0, true); }, path_);
    // Reading goes on meanwhile.
    EXPECT_EQ(store.Devices(), devices);
    EXPECT_EQ(store.Sightings(), sightings);
    EXPECT_EQ(store.Intervals(1, 0), std::vector<TPresenceInterval>{});
    EXPECT_EQ(store.Events(), std::vector<TStoreEvent>{});
    EXPECT_EQ(store.Addresses6(), std::vector<TStoredAddress6>{address});

    TDeviceNames names = NamesFromStore(store);
    WriteFile(folder_ / "list.csv", "mac,name\n00-00-00-00-00-01,imported\n");
    ExpectBusy([&] { ImportNamesIntoStore(store, names, folder_ / "list.csv"); }, path_);
    EXPECT_EQ(names.Find(1)->Name, "before") << "the import is all or nothing";

    shell.End();
    store.Write(batch);
    EXPECT_EQ(store.Sightings(), batch.Sightings);
    EXPECT_EQ(store.Events(), batch.Events);
    EXPECT_EQ(store.Addresses6(), batch.Addresses6);
    EXPECT_EQ(store.Devices(),
              std::vector<TStoredDevice>{Device(1, {"before", "", false}, std::nullopt, false, EPresenceState::Here)});
}

TEST_F(DeviceStoreTest, AnImportSavesWhatItChanged)
{
    TDeviceStore store(path_);
    store.SavePresenceWish(3, 10, true);
    store.SaveNames(
        std::vector<TNameEntry>{{1, {"one", "n", true}}, {2, {"two", "", false}}, {3, {"three", "", false}}});
    TDeviceNames names = NamesFromStore(store);
    // The columns are treated differently when empty. Device 1 has no value for known and keeps
    // true, and its note has no column and stays; device 3 has an empty name, which removes
    // "three".
    WriteFile(folder_ / "list.csv",
              "mac,name,known\n00-00-00-00-00-01,uno,\n00-00-00-00-00-03,,no\n"
              "00-00-00-00-00-04,four,yes\n");
    EXPECT_EQ(ImportNamesIntoStore(store, names, folder_ / "list.csv"), std::vector<TImportProblem>{});
    const std::vector<TStoredDevice> expected{Device(1, {"uno", "n", true}), Device(2, {"two", "", false}),
                                              Device(3, {}, 10, true), Device(4, {"four", "", true})};
    EXPECT_EQ(store.Devices(), expected);
    // Devices 1, 2 and 4. Device 3 has no name, note or known flag left and no longer counts,
    // although its presence wish keeps its row in the store.
    EXPECT_EQ(names.Count(), 3U);
    EXPECT_EQ(*names.Find(1), (TDeviceName{"uno", "n", true}));

    WriteFile(folder_ / "bad.csv", "mac,name\n00-00-00-00-00-01,fine\nnot an address,x\n");
    EXPECT_EQ(ImportNamesIntoStore(store, names, folder_ / "bad.csv"),
              (std::vector<TImportProblem>{{3, "bad address \"not an address\""}}));
    EXPECT_EQ(store.Devices(), expected);
    EXPECT_EQ(names.Find(1)->Name, "uno");
}

// A child that writes batches and names until it is killed, telling the parent the number of every
// name once SaveNames has returned.
[[noreturn]] void WriteForever(const std::filesystem::path& path, int tell, std::uint64_t first)
{
    // Nothing may leave this function: an exception would run on into the child's copy of the test
    // program. _exit also skips the exit handlers inherited from the parent.
    try {
        TDeviceStore store(path);
        std::mt19937_64 random(first);
        for (std::uint64_t n = first;; ++n) {
            TStoreBatch batch;
            // Many rows make each write take longer, so that a kill is likely to fall into one.
            // The masks leave 256 times 256 possible keys, so later batches both add and update.
            for (int i = 0; i < 2000; ++i)
                batch.Sightings.push_back({random() & 0xFF, static_cast<std::uint32_t>(random() & 0xFF),
                                           static_cast<TUnixTime>(n), ESightingSource::Listener});
            batch.States.emplace_back(n, EPresenceState::Here);
            batch.Intervals.push_back({n % 50, static_cast<TUnixTime>(n), static_cast<TUnixTime>(n + 1)});
            batch.Events.push_back({static_cast<TUnixTime>(n), EEventKind::NewDevice, n, "10.0.0.1", "x"});
            store.Write(batch);
            // Saved apart from the batch, and each n only once, so that the parent can tell from
            // the number alone which name must be there.
            store.SaveNames(std::vector<TNameEntry>{{n, {"device " + std::to_string(n), "", false}}});
            // Sent only after SaveNames has returned. In the other order the parent could expect a
            // name that was never saved.
            const std::string line = std::to_string(n) + "\n";
            if (::write(tell, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
                ::_exit(2);
        }
    } catch (...) {
        ::_exit(1);
    }
}

TEST_F(DeviceStoreTest, AKillDuringWritesLosesNoSavedName)
{
    // Seeded differently on each run, so that over time the kills fall on many different moments.
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> moment(20, 400);
    std::set<std::uint64_t> saved;
    std::uint64_t next = 1;
    for (int kill = 0; kill < 8; ++kill) {
        int pipe[2];
        ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
        // No store is open here in the parent, since the one at the end of the loop closes with
        // each round. An SQLite connection must not be carried across a fork.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipe[0]);
            WriteForever(path_, pipe[1], next);
        }
        ::close(pipe[1]);
        std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child that left through _exit, with 1 or 2, was not killed in the middle of its work
        // and would prove nothing.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writing child failed by itself";
        // What the child wrote stays in the pipe after its death. The reading ends because the
        // parent has closed its own copy of the writing end.
        std::string told;
        char buffer[4096];
        for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
            told.append(buffer, static_cast<std::size_t>(n));
        ::close(pipe[0]);
        // Only numbers followed by a line break count, so a number that was cut short could not be
        // mistaken for a smaller one.
        for (std::size_t at = 0, end; (end = told.find('\n', at)) != std::string::npos; at = end + 1)
            saved.insert(std::stoull(told.substr(at, end - at)));
        // The child may have saved one more name than it could tell. If 7 was the last number
        // told, 8 may be in the store or not, so the next child starts at 9.
        if (!saved.empty())
            next = *saved.rbegin() + 2;

        // Opening the database after the kill makes SQLite recover from the log first, so this
        // checks the recovered state.
        ASSERT_EQ(RunSQL(path_, "PRAGMA quick_check;"), "ok\n") << "after kill " << kill;
        TDeviceStore store(path_);
        ASSERT_EQ(store.Problem(), "") << "after kill " << kill;
        std::map<std::uint64_t, std::string> names;
        for (const TStoredDevice& device : store.Devices())
            names[device.MAC] = device.Name.Name;
        // A missing device gives an empty string here and fails the comparison. Names from all
        // earlier rounds are checked again, as a later kill must not lose them either.
        for (const std::uint64_t n : saved)
            ASSERT_EQ(names[n], "device " + std::to_string(n)) << "after kill " << kill;
    }
    // Guards against a run that proves nothing because the children were killed before they had
    // saved any names.
    EXPECT_GT(saved.size(), 8U) << "the children saved names before they were killed";
}

}  // namespace
}  // namespace brellion
