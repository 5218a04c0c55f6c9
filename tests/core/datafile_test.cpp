#include "datafile.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <new>
#include <sys/resource.h>
#include <sys/stat.h>

#include "datarecord.h"
#include "testsupport.h"

// Allocations of this size or more fail while it is not 0, standing in for memory running out.
// Delete is replaced with it, so that a sanitizer sees malloc matched by free.
static std::size_t failFrom = 0;

// Replaces the allocator for the whole test program, so failFrom must go back to 0 as soon as the
// call under test ends. A request for 0 bytes asks malloc for 1, because malloc(0) may return
// null, which would look like a failure here.
void* operator new(std::size_t size)
{
    if (failFrom != 0 && size >= failFrom)
        throw std::bad_alloc();
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

// Arrays go through the function above, so the failFrom limit holds for them too.
void* operator new[](std::size_t size)
{
    return operator new(size);
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

// The compiler may call this form when it knows the size; free does not need it.
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace brellion {
namespace {

// Takes ints so that values above 127, such as 0xE6, can be listed without a narrowing error. Zero
// bytes are kept, where a string built from a literal would end at the first one.
std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int value : values)
        bytes.push_back(static_cast<char>(value));
    return bytes;
}

// Gives one record just as it stands in the file, so that tests can join records into a file
// without using SaveData.
std::string Record(const std::string& mac, const std::string& ip, double time)
{
    const auto bytes = EncodeDataRecord({MACText(mac), IPText(ip), time});
    return {bytes.begin(), bytes.end()};
}

// Address, then each entry as IP@time.
std::vector<std::string> History(const TMACList& macList)
{
    // to_string writes six decimals, so a time of 1 shows as 1.000000, and times that differ only
    // beyond the sixth decimal look the same here.
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < macList.Count(); ++i) {
        std::string row = "[" + std::string(macList[i].MAC().View()) + "]";
        for (const auto& entry : macList[i].IPs.Entries())
            row += " [" + std::string(entry.IP.View()) + "]@" + std::to_string(entry.Time);
        rows.push_back(row);
    }
    return rows;
}

// The members are initialised in this order and each needs the one before it: the path lies in the
// folder, and the file is built from the path. They are destroyed in reverse, so the folder goes
// last.
class DataFileTest : public testing::Test {
protected:
    TTempFolder folder_;
    std::filesystem::path path_ = folder_ / "data.qtx";
    TDataFile file_{path_};
};

TEST_F(DataFileTest, WritesTheRecordLayoutByteForByte)
{
    TMACList macList;
    macList.Add("00-11-22-33-44-55", {IPText("10.0.0.1       "), 46000.5});
    macList[0].IPs.AddIP("10.0.0.2", 46001.25);
    file_.SaveData(macList);

    // A length byte and 17 characters for the address, a length byte and 15 for the IP, 6 zero
    // bytes, then the time: 1 + 17 + 1 + 15 + 6 + 8 = 48. The zeros put the double at offset 40, a
    // multiple of 8. Blanks at the end of the IP count towards its length, hence 15.
    const std::string first =
        Bytes({17, '0', '0', '-', '1', '1', '-', '2', '2', '-', '3', '3', '-', '4', '4', '-', '5', '5', 15, '1', '0',
               '.', '0', '.', '0', '.', '1', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 0, 0, 0, 0, 0, 0,
               // 46000.5 as a little-endian double
               0x00, 0x00, 0x00, 0x00, 0x10, 0x76, 0xE6, 0x40});
    // Each entry gets a full record, so the address is written again. This IP has 8 characters,
    // and the 7 unused places are zero, followed by the same 6 zero bytes.
    const std::string second =
        Bytes({17,  '0', '0', '-', '1', '1', '-', '2', '2',  '-',  '3',  '3',  '-',  '4',  '4',  '-',
               '5', '5', 8,   '1', '0', '.', '0', '.', '0',  '.',  '2',  0,    0,    0,    0,    0,
               0,   0,   0,   0,   0,   0,   0,   0,   0x00, 0x00, 0x00, 0x00, 0x28, 0x76, 0xE6, 0x40});
    EXPECT_EQ(ReadFile(path_), first + second);
}

TEST_F(DataFileTest, SaveThenLoadGivesTheSameHistory)
{
    // The values cover what a save could easily change: blanks at the end of an IP, a time with
    // many decimals, a negative time, and empty texts with a time of 0.
    TMACList saved;
    saved.Add("aa-aa-aa-aa-aa-aa", {IPText("10.0.0.1       "), 46000.123456789});
    saved[0].IPs.AddIP("10.0.0.22      ", 46001.987654321);
    saved.Add("bb-bb-bb-bb-bb-bb", {IPText("192.168.100.100"), -1.75});
    saved.Add("", {IPText(""), 0});
    file_.SaveData(saved);

    TMACList loaded;
    file_.LoadData(loaded);
    EXPECT_EQ(History(loaded), History(saved));
    // History rounds the times to six decimals, so the entries themselves are compared as well:
    // 46000.123456789 must come back exactly, not as 46000.123457.
    for (std::size_t i = 0; i < saved.Count(); ++i)
        EXPECT_TRUE(std::ranges::equal(loaded[i].IPs.Entries(), saved[i].IPs.Entries())) << i;
}

// With no header in the format, a history without entries takes no bytes at all, and such a file
// must load without an error.
TEST_F(DataFileTest, AnEmptyHistoryIsAnEmptyFile)
{
    TMACList empty;
    file_.SaveData(empty);
    EXPECT_EQ(std::filesystem::file_size(path_), 0u);
    file_.LoadData(empty);
    EXPECT_EQ(empty.Count(), 0u);
}

// A missing file is the normal state before the first save. It is no error, and there is nothing
// to keep aside.
TEST_F(DataFileTest, AMissingFileLoadsNothing)
{
    TMACList macList;
    file_.LoadData(macList);
    EXPECT_EQ(macList.Count(), 0u);
    EXPECT_FALSE(file_.PendingKeep());
}

struct LoadCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> history;

    friend void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }
};

class LoadDataTest : public DataFileTest, public testing::WithParamInterface<LoadCase> {};

TEST_P(LoadDataTest, GroupsRunsOfRecords)
{
    WriteFile(path_, GetParam().bytes);
    TMACList macList;
    file_.LoadData(macList);
    EXPECT_EQ(History(macList), GetParam().history);
}

// Overwrites the two length bytes and leaves the text as it is. The second lies at offset 18,
// after the first length byte and 17 characters. A value of 255 is stored as the byte 0xFF.
std::string WithLengths(std::string record, int macLength, int ipLength)
{
    record[0] = static_cast<char>(macLength);
    record[18] = static_cast<char>(ipLength);
    return record;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadDataTest,
    testing::Values(LoadCase{"SplitRunsBecomeTwoItems",
                             Record("a", "10.0.0.1", 1) + Record("b", "10.0.0.2", 2) + Record("a", "10.0.0.3", 3),
                             {"[a] [10.0.0.1]@1.000000", "[b] [10.0.0.2]@2.000000", "[a] [10.0.0.3]@3.000000"}},
                    LoadCase{"LetterCaseStartsANewRun",
                             Record("a", "10.0.0.1", 1) + Record("A", "10.0.0.1", 2),
                             {"[a] [10.0.0.1]@1.000000", "[A] [10.0.0.1]@2.000000"}},
                    LoadCase{"AnEmptyAddressIsAnAddress", Record("", "10.0.0.1", 1), {"[] [10.0.0.1]@1.000000"}},
                    LoadCase{"LengthsBeyondTheFieldsReadAsTheirCapacity",
                             WithLengths(Record("00-11-22-33-44-55", "192.168.100.100", 1), 255, 16),
                             {"[00-11-22-33-44-55] [192.168.100.100]@1.000000"}},
                    LoadCase{"BytesPastTheLengthAreIgnored",
                             Record("a", "10.0.0.1", 1) + WithLengths(Record("ab", "10.0.0.12", 2), 1, 8),
                             {"[a] [10.0.0.1]@1.000000 [10.0.0.1]@2.000000"}}),
    [](const auto& info) { return info.param.name; });

TEST_F(DataFileTest, RunsAcrossTheReadsChunksLoadAsOneList)
{
    // The file is read many thousand records at a time; an address's run may end anywhere.
    for (const int run : {16383, 16384, 16385, 40000}) {
        // Around 16384 records the run ends one before, on and one after that count, and 40000
        // records come to 1,920,000 bytes. Each time equals its index, so a lost, doubled or
        // misplaced record shows up in the loop below.
        std::string bytes;
        for (int i = 0; i < run; ++i)
            bytes += Record("a", "10.0.0." + std::to_string(i % 250), i);
        // This record ends the run. For a run of 16383 it is the 16384th in the file.
        bytes += Record("b", "10.0.0.250", run);
        WriteFile(path_, bytes);
        TMACList macList;
        file_.LoadData(macList);
        ASSERT_EQ(macList.Count(), 2u) << run;
        const auto entries = macList[0].IPs.Entries();
        ASSERT_EQ(entries.size(), static_cast<std::size_t>(run));
        for (int i = 0; i < run; ++i)
            ASSERT_EQ(entries[i].Time, i) << run;
        EXPECT_EQ(macList[1].MAC().View(), "b");
        EXPECT_EQ(macList[1].IPs.Entries().back().Time, run);
    }
}

struct LongSaveCase {
    const char* name;
    std::size_t addresses;
};

void PrintTo(const LongSaveCase& c, std::ostream* out)
{
    *out << c.name;
}

class LongSaveTest : public DataFileTest, public testing::WithParamInterface<LongSaveCase> {};

// A long history is written by several threads, each its own share of the addresses; the file
// holds every record once, in the history's order, however the shares fall.
TEST_P(LongSaveTest, WritesEveryRecordInOrder)
{
    TMACList macList;
    std::string expected;
    for (std::size_t i = 0; i < GetParam().addresses; ++i) {
        const std::string mac = "02-00-00-" + std::to_string(i);
        // Addresses with one to three entries, so that a share's first record is not its first address.
        for (std::size_t n = 0; n <= i % 3; ++n) {
            const std::string ip = "198.51.100." + std::to_string(n);
            const double time = 40000.0 + static_cast<double>(i) + static_cast<double>(n) / 4;
            if (n == 0)
                macList.Add(mac, {IPText(ip), time});
            else
                macList[macList.Count() - 1].IPs.AddIP(ip, time);
            expected += Record(mac, ip, time);
        }
    }
    file_.SaveData(macList);
    ASSERT_EQ(std::filesystem::file_size(path_), expected.size());
    EXPECT_TRUE(ReadFile(path_) == expected);
    // Saved again over the file just written, as every check after the first does.
    file_.SaveData(macList);
    EXPECT_TRUE(ReadFile(path_) == expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, LongSaveTest,
                         testing::Values(LongSaveCase{"OneWriter", 16383}, LongSaveCase{"JustSplit", 16384},
                                         LongSaveCase{"UnevenShares", 16387}, LongSaveCase{"Long", 100003}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DataFileTest, LoadedListsGrowAndCopyWithoutTouchingEachOther)
{
    WriteFile(path_, Record("a", "10.0.0.1", 1) + Record("a", "10.0.0.2", 2) + Record("b", "10.0.0.3", 3) +
                         Record("b", "10.0.0.4", 4));
    // Held by pointer so that the test can destroy the history while lists taken from it live on.
    auto macList = std::make_unique<TMACList>();
    file_.LoadData(*macList);
    (*macList)[0].IPs.AddIP("10.0.0.9", 9);
    EXPECT_EQ(History(*macList),
              (std::vector<std::string>{"[a] [10.0.0.1]@1.000000 [10.0.0.2]@2.000000 [10.0.0.9]@9.000000",
                                        "[b] [10.0.0.3]@3.000000 [10.0.0.4]@4.000000"}));

    // Lists copied or moved out of it stay whole once the history that loaded them is gone.
    const TIPList copied = (*macList)[1].IPs;
    // The copy must come first, since the move may leave its source empty.
    const TIPList moved(std::move((*macList)[1].IPs));
    macList.reset();
    for (const TIPList* list : {&copied, &moved}) {
        ASSERT_EQ(list->Count(), 2u);
        EXPECT_EQ(list->GetEntry(0).IP.View(), "10.0.0.3");
        EXPECT_EQ(list->LastTime(), 4);
    }
}

TEST_F(DataFileTest, AFailingSaveKeepsThePreviousFile)
{
    TMACList small;
    small.Add("aa", {IPText("10.0.0.1"), 1});
    file_.SaveData(small);
    const std::string before = ReadFile(path_);

    TMACList large;
    for (int i = 0; i < 1000; ++i)
        large.Add(std::to_string(i), {IPText("10.0.0.1"), 1});
    // A file size limit stands in for a full disk, which root's reserved blocks would hide.
    std::signal(SIGXFSZ, SIG_IGN);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write fails with EFBIG instead, and the save can report it.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit tight = old;
    // The large history needs 1000 times 48 bytes, so 48000 against a limit of 1000. Only the soft
    // limit is lowered, because a process without privileges could not raise the hard one again.
    tight.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &tight);
    ExpectHistoryError([&] { file_.SaveData(large); }, std::errc::file_too_large,
                       "I/O error " + std::to_string(EFBIG) + "\n" + std::filesystem::absolute(path_).string());
    // The limit holds for the whole process and would also stop other writes, such as a test
    // report, so it is lifted before the checks.
    setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_EQ(ReadFile(path_), before);
    EXPECT_EQ(large.Count(), 1000u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.Path()), {}), 1)
        << "no temporary file is left behind";
}

TEST_F(DataFileTest, AFileThatCouldNotBeReadIsKeptBeforeTheNextSave)
{
    // A folder cannot be read as a file even by root, so this fails for whoever runs the test. The
    // file inside it shows later that the same folder was moved and not replaced.
    std::filesystem::create_directory(path_);
    WriteFile(path_ / "inside", "x");
    TMACList macList;
    try {
        file_.LoadData(macList);
        FAIL() << "a folder loaded";
    } catch (const THistoryError& error) {
        // Stops the test here if no name was set, as the expected message below uses it.
        ASSERT_TRUE(file_.PendingKeep());
        EXPECT_EQ(error.Code(), IOCode::AccessDenied);
        EXPECT_EQ(std::string(error.what()), "File access denied. The data file \"" + path_.string() +
                                                 "\" could not be read whole; it will be kept as \"" +
                                                 file_.PendingKeep()->string() + "\" before the history is next saved");
    }
    // Copied before the save, which clears PendingKeep once the old file has been moved.
    const auto keptAs = *file_.PendingKeep();
    macList.Add("aa", {IPText("10.0.0.1"), 1});
    file_.SaveData(macList);
    EXPECT_TRUE(std::filesystem::exists(keptAs / "inside"));
    EXPECT_EQ(std::filesystem::file_size(path_), 48u);
    EXPECT_FALSE(file_.PendingKeep());
}

struct TornCase {
    const char* name;
    int records;
    std::size_t torn;  // bytes of a record cut short after them

    friend void PrintTo(const TornCase& c, std::ostream* out) { *out << c.name; }
};

class TornTailTest : public DataFileTest, public testing::WithParamInterface<TornCase> {};

// A file cut short keeps its whole records, is told once with the bytes left out, and is kept
// aside whole at the next save; a reader that never saves passes the bytes over.
TEST_P(TornTailTest, IsToldAndKeptAsideBeforeTheNextSave)
{
    const TornCase& c = GetParam();
    TMACList whole;
    for (int i = 0; i < c.records; ++i)
        whole.Add("aa-aa-aa-aa-aa-" + std::to_string(10 + i), {IPText("10.0.0." + std::to_string(i)), 1.0 + i});
    file_.SaveData(whole);
    const std::string bytes = ReadFile(path_) + Record("bb", "10.0.0.99", 99).substr(0, c.torn);
    WriteFile(path_, bytes);

    TMACList read;
    TDataFile(path_).ReadData(read);
    EXPECT_EQ(History(read), History(whole));

    TMACList loaded;
    try {
        file_.LoadData(loaded);
        ADD_FAILURE() << "the torn tail was not told";
    } catch (const THistoryError& error) {
        ASSERT_TRUE(file_.PendingKeep());
        EXPECT_EQ(error.Code(), IOCode::ReadBeyondEnd);
        EXPECT_EQ(std::string(error.what()), "The last " + std::to_string(c.torn) +
                                                 " bytes are no whole record and were left out. The data file \"" +
                                                 path_.string() + "\" could not be read whole; it will be kept as \"" +
                                                 file_.PendingKeep()->string() + "\" before the history is next saved");
    }
    const auto keptAs = file_.PendingKeep();
    ASSERT_TRUE(keptAs);
    EXPECT_EQ(History(loaded), History(whole));

    loaded.Add("cc", {IPText("10.0.0.200"), 200});
    file_.SaveData(loaded);
    EXPECT_EQ(ReadFile(*keptAs), bytes);
    EXPECT_EQ(std::filesystem::file_size(path_), (c.records + 1) * DataRecordSize);
    TMACList reloaded;
    EXPECT_NO_THROW(TDataFile(path_).LoadData(reloaded));
    EXPECT_EQ(History(reloaded), History(loaded));
}

INSTANTIATE_TEST_SUITE_P(Cases, TornTailTest,
                         testing::Values(TornCase{"OneByte", 2, 1}, TornCase{"MostOfARecord", 39, 20},
                                         TornCase{"AllButOneByte", 2, 47}, TornCase{"NoWholeRecord", 0, 20}),
                         [](const auto& info) { return info.param.name; });

// ReadData differs from LoadData in that a failure plans no move: the message names no new place,
// and PendingKeep stays empty.
TEST_F(DataFileTest, AReaderThatNeverSavesIsToldTheFileCannotBeRead)
{
    std::filesystem::create_directory(path_);
    TMACList macList;
    ExpectHistoryError([&] { file_.ReadData(macList); }, IOCode::AccessDenied,
                       "File access denied. The data file \"" + path_.string() + "\" cannot be read");
    EXPECT_FALSE(file_.PendingKeep());
}

TEST_F(DataFileTest, ALoadThatRunsOutOfMemoryKeepsTheFileBeforeTheNextSave)
{
    TMACList saved;
    FillHistory(saved, "00-00-00-00-", 1000, 5, 45000);
    file_.SaveData(saved);
    const std::string bytes = ReadFile(path_);

    TMACList loaded;
    // A second object on the same path, so what the load leaves pending belongs to the reader and
    // not to file_.
    TDataFile reader(path_);
    // From here a single request of 65536 bytes or more fails. Smaller ones still succeed, so the
    // error and its message can be built while memory is short.
    failFrom = 64 * 1024;
    try {
        reader.LoadData(loaded);
        failFrom = 0;
        ADD_FAILURE() << "the load had all the memory it wanted";
    } catch (const THistoryError& error) {
        // Reset before the checks, so that they can allocate whatever they need.
        failFrom = 0;
        ASSERT_TRUE(reader.PendingKeep());
        EXPECT_EQ(error.Code(), std::errc::not_enough_memory);
        EXPECT_EQ(std::string(error.what()), "Out of memory. The data file \"" + path_.string() +
                                                 "\" could not be read whole; it will be kept as \"" +
                                                 reader.PendingKeep()->string() +
                                                 "\" before the history is next saved");
    }
    failFrom = 0;
    ASSERT_TRUE(reader.PendingKeep());
    const auto keptAs = *reader.PendingKeep();
    // What the failed load left in the list does not matter here; the save is made to move the old
    // file, whose bytes are compared next.
    reader.SaveData(loaded);
    EXPECT_EQ(ReadFile(keptAs), bytes);
}

// The mask drops the file type and keeps the permission, set-id and sticky bits. The result is 0
// when stat fails.
mode_t Mode(const std::filesystem::path& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

TEST_F(DataFileTest, TheFileAfterAKeptAsideOneGetsANewFilesMode)
{
    TMACList saved;
    FillHistory(saved, "00-00-00-00-", 1000, 5, 45000);
    file_.SaveData(saved);
    // A save normally passes the old file's mode on to the new one. Mode 0 makes it plain that
    // this must not happen once the old file has been moved aside.
    ASSERT_EQ(::chmod(path_.c_str(), 0), 0);
    TMACList loaded;
    TDataFile reader(path_);
    // Unreadable as such for a user; root reads anything, so a load that runs out of memory stands in.
    failFrom = 64 * 1024;
    EXPECT_THROW(reader.LoadData(loaded), THistoryError);
    failFrom = 0;
    ASSERT_TRUE(reader.PendingKeep());
    const auto keptAs = *reader.PendingKeep();
    // A fixed umask makes the result predictable: 0666 without the bits of 022 is 0644. It belongs
    // to the process, so it is put back right after the save.
    const mode_t before = ::umask(022);
    reader.SaveData(loaded);
    ::umask(before);
    EXPECT_EQ(Mode(path_), 0644u) << std::oct << Mode(path_);
    EXPECT_EQ(Mode(keptAs), 0u) << "the kept file stays as it was";
}

struct ModeCase {
    const char* name;
    mode_t umask;
    int oldMode;  // -1 for no file before the save
    mode_t expected;

    friend void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.name; }
};

class SaveModeTest : public DataFileTest, public testing::WithParamInterface<ModeCase> {};

TEST_P(SaveModeTest, KeepsTheOldModeOrGivesANewFileTheUsualOne)
{
    const ModeCase& c = GetParam();
    // The old file gets its mode from chmod, which the umask does not affect, so the mode is
    // exactly the one in the case.
    if (c.oldMode >= 0) {
        WriteFile(path_, "");
        ASSERT_EQ(::chmod(path_.c_str(), static_cast<mode_t>(c.oldMode)), 0);
    }
    const mode_t before = ::umask(c.umask);
    TMACList macList;
    macList.Add("aa", {IPText("10.0.0.1"), 1});
    file_.SaveData(macList);
    ::umask(before);
    EXPECT_EQ(Mode(path_), c.expected) << std::oct << Mode(path_);
}

// A new file gets 0666 less the umask: 0664 for 002 and 0600 for 077. An old file's mode is kept
// whatever the umask says, so 0640 survives 077 and 0664 survives 022, which would take away the
// group's write bit.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveModeTest,
    testing::Values(ModeCase{"NewFileUmask022", 022, -1, 0644}, ModeCase{"NewFileUmask002", 002, -1, 0664},
                    ModeCase{"NewFileUmask077", 077, -1, 0600}, ModeCase{"OldFileReadableByGroup", 077, 0640, 0640},
                    ModeCase{"OldPrivateFile", 022, 0600, 0600}, ModeCase{"OldFileWritableByGroup", 022, 0664, 0664}),
    [](const auto& info) { return info.param.name; });

struct LinkCase {
    const char* name;
    std::string link;    // the path the link holds, relative to the test folder unless absolute
    std::string target;  // where the file ends up, relative to the test folder
    bool targetExists;
    // Empty unless given, and then no second link is made, so the plain cases can leave it out.
    std::string between = {};  // a link the first one goes through, and its target

    friend void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }
};

class SaveThroughLinkTest : public DataFileTest, public testing::WithParamInterface<LinkCase> {};

TEST_P(SaveThroughLinkTest, ReplacesTheTargetAndKeepsTheLink)
{
    const LinkCase& c = GetParam();
    // Needed for the dangling case too, where the file is missing but the folder it belongs in
    // exists.
    std::filesystem::create_directories(folder_ / "real");
    if (c.targetExists)
        WriteFile(folder_ / c.target, "old");
    // In the third case data.qtx points to between, which points to real/history.qtx. The save
    // must go through both links.
    if (!c.between.empty())
        std::filesystem::create_symlink(c.between, folder_ / "between");
    std::filesystem::create_symlink(c.link, path_);
    TMACList macList;
    macList.Add("aa", {IPText("10.0.0.1"), 1});
    file_.SaveData(macList);
    EXPECT_TRUE(std::filesystem::is_symlink(path_));
    // The link must hold the same text as before, not a resolved or absolute path.
    EXPECT_EQ(std::filesystem::read_symlink(path_), c.link);
    EXPECT_EQ(std::filesystem::file_size(folder_ / c.target), 48u);
    std::vector<std::string> beside;
    for (const auto& entry : std::filesystem::directory_iterator(folder_ / "real"))
        beside.push_back(entry.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{"history.qtx"}) << "no temporary file is left by the target";
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveThroughLinkTest,
                         testing::Values(LinkCase{"Relative", "real/history.qtx", "real/history.qtx", true},
                                         LinkCase{"Dangling", "real/history.qtx", "real/history.qtx", false},
                                         LinkCase{"ThroughALinkToALink", "between", "real/history.qtx", true,
                                                  "real/history.qtx"}),
                         [](const auto& info) { return info.param.name; });

TEST_F(DataFileTest, ALinkOfAnotherUserIsNotFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a link to another user needs root";
    // As another user could plant in a shared sticky folder, pointing at a file of this user's.
    WriteFile(folder_ / "private", "mine");
    std::filesystem::create_symlink(folder_ / "private", path_);
    // lchown changes the owner of the link itself, where chown would follow it and give away the
    // private file.
    ASSERT_EQ(::lchown(path_.c_str(), 65534, 65534), 0);
    TMACList macList;
    macList.Add("aa", {IPText("10.0.0.1"), 1});
    ExpectHistoryError([&] { file_.SaveData(macList); }, std::errc::permission_denied,
                       "\"" + path_.string() +
                           "\" is a link of user 65534, neither you nor root; it is not followed\n" + path_.string());
    // The target is this user's own and could be written, so only the refusal to follow the link
    // keeps it unchanged.
    EXPECT_EQ(ReadFile(folder_ / "private"), "mine");
    EXPECT_TRUE(std::filesystem::is_symlink(path_));
}

TEST_F(DataFileTest, AnAbsoluteLinkIsFollowed)
{
    std::filesystem::create_directories(folder_ / "real");
    std::filesystem::create_symlink(folder_ / "real" / "history.qtx", path_);
    TMACList macList;
    macList.Add("aa", {IPText("10.0.0.1"), 1});
    file_.SaveData(macList);
    EXPECT_TRUE(std::filesystem::is_symlink(path_));
    TMACList loaded;
    // Read by its real path through a second object, so the check does not depend on how a load
    // treats links.
    TDataFile(folder_ / "real" / "history.qtx").LoadData(loaded);
    EXPECT_EQ(History(loaded), History(macList));
}

TEST_F(DataFileTest, ASaveRemovesTheTemporaryFilesOfKilledSaves)
{
    // A leftover is known by a dot, the data file's name, another dot and exactly six letters or
    // digits. The other names each miss by one thing: five characters, seven, a dash among the
    // six, another file's name, no leading dot, and something after the six.
    const std::vector<std::string> stale{".data.qtx.a1B2c3", ".data.qtx.XXXXXX"};
    const std::vector<std::string> others{".data.qtx.abc12",   ".data.qtx.abc1234", ".data.qtx.abc-12",
                                          ".names.txt.abc123", "data.qtx.abc123",   ".data.qtx.abc123.tmp"};
    for (const auto& name : stale)
        WriteFile(folder_ / name, "half a save");
    for (const auto& name : others)
        WriteFile(folder_ / name, "not ours");
    // This name and the two below fit the pattern, so they must be spared for what they are: a
    // folder, a file of another user, and a link.
    std::filesystem::create_directory(folder_ / ".data.qtx.dir123");
    if (::geteuid() == 0) {
        WriteFile(folder_ / ".data.qtx.nobody", "another user's");
        ASSERT_EQ(::chown((folder_ / ".data.qtx.nobody").c_str(), 65534, 65534), 0);
    }
    // The link names the data file itself, which does not exist until the save below creates it.
    std::filesystem::create_symlink("data.qtx", folder_ / ".data.qtx.link12");

    TMACList macList;
    macList.Add("aa", {IPText("10.0.0.1"), 1});
    file_.SaveData(macList);
    for (const auto& name : stale)
        EXPECT_FALSE(std::filesystem::exists(folder_ / name)) << name;
    for (const auto& name : others)
        EXPECT_EQ(ReadFile(folder_ / name), "not ours") << name;
    EXPECT_TRUE(std::filesystem::is_directory(folder_ / ".data.qtx.dir123"));
    // is_symlink looks at the link and not at its target, so it shows that the link itself is
    // still there.
    EXPECT_TRUE(std::filesystem::is_symlink(folder_ / ".data.qtx.link12"));
    if (::geteuid() == 0) {
        EXPECT_TRUE(std::filesystem::exists(folder_ / ".data.qtx.nobody"));
    }
    EXPECT_EQ(std::filesystem::file_size(path_), 48u);
}

}  // namespace
}  // namespace brellion
