#include "neighbourdump.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iomanip>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "netlinkbuilder.h"
#include "testkit.h"

extern char** environ;

namespace brellion {

// gtest finds this by argument-dependent lookup when an expectation fails, so it stands in the
// type's namespace and not in the unnamed one below.
void PrintTo(const TConfirmedNeighbour& neighbour, std::ostream* out)
{
    *out << std::hex << neighbour.IP << " " << neighbour.MAC << std::dec << " at " << neighbour.ConfirmedAt;
}

namespace {

constexpr std::int64_t Now = 1'700'000'000;
const std::vector<std::uint8_t> IP9{198, 51, 100, 9};
const std::vector<std::uint8_t> IP10{198, 51, 100, 10};
const std::vector<std::uint8_t> MAC9{0x02, 0x00, 0x5e, 0x00, 0x00, 0x09};
constexpr std::uint32_t Host9 = 0xC6336409;
constexpr std::uint32_t Host10 = 0xC633640A;
constexpr std::uint64_t Address9 = 0x02005e000009;

// An IPv4 entry whose confirmation is 250 ticks old unless told otherwise: at 100 ticks a second
// that is 2.5 seconds, counted as 2, hence Now - 2 in the cases. An empty list leaves the cache
// information out.
TBytes Neighbour(std::uint16_t state, const std::vector<std::uint8_t>& ip, const std::vector<std::uint8_t>& hardware,
                 std::vector<TAttribute> more = {CacheInfo(250)})
{
    return Message(RTM_NEWNEIGH, AF_INET, state, ip, hardware, more);
}

TBytes Done()
{
    const nlmsghdr header{static_cast<std::uint32_t>(NLMSG_HDRLEN + sizeof(int)), NLMSG_DONE, NLM_F_MULTI, 1, 0};
    TBytes bytes;
    Append(bytes, &header, sizeof header);
    const int zero = 0;
    Append(bytes, &zero, sizeof zero);
    return bytes;
}

struct TDumpCase {
    // gtest makes this the end of the test's name, so it must be unique in its table and hold only
    // letters, digits and underscores.
    std::string Name;
    TBytes Datagram;
    std::vector<TConfirmedNeighbour> Neighbours;
    long TicksPerSecond = 100;

    friend void PrintTo(const TDumpCase& c, std::ostream* out) { *out << c.Name; }
};

class ParseNeighbourDumpTest : public testing::TestWithParam<TDumpCase> {};

TEST_P(ParseNeighbourDumpTest, Neighbours)
{
    EXPECT_EQ(ParseNeighbourDump(GetParam().Datagram, Now, GetParam().TicksPerSecond), GetParam().Neighbours);
}

// Built during static initialisation, which follows the order of definition within a file, so it
// has to stay below IP9 and MAC9.
const TBytes Reachable = Neighbour(NUD_REACHABLE, IP9, MAC9);

// An entry comes back only with a usable state, a hardware address of six bytes and a whole cache
// record. Its age becomes seconds by the case's tick rate: 360000 / 100 gives 3600, 5000 / 1000
// gives 5. In TruncatedAfterAWholeOne the second copy lacks its last four bytes, which must not
// cost the first one.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseNeighbourDumpTest,
    testing::Values(TDumpCase{"Reachable", Reachable, {{Host9, Address9, Now - 2}}},
                    TDumpCase{"StaleConfirmedAnHourAgo",
                              Neighbour(NUD_STALE, IP9, MAC9, {CacheInfo(360000)}),
                              {{Host9, Address9, Now - 3600}}},
                    TDumpCase{"OtherTicksPerSecond",
                              Neighbour(NUD_DELAY, IP9, MAC9, {CacheInfo(5000)}),
                              {{Host9, Address9, Now - 5}},
                              1000},
                    TDumpCase{"Failed", Neighbour(NUD_FAILED, IP9, MAC9), {}},
                    TDumpCase{"Incomplete", Neighbour(NUD_INCOMPLETE, IP9, MAC9), {}},
                    TDumpCase{"NoState", Neighbour(NUD_NONE, IP9, MAC9), {}},
                    // The loopback's entries: nothing was asked, nothing confirmed.
                    TDumpCase{"WithoutARP", Neighbour(NUD_NOARP, IP9, {0, 0, 0, 0, 0, 0}), {}},
                    TDumpCase{"NoHardwareAddress", Neighbour(NUD_REACHABLE, IP9, {}), {}},
                    TDumpCase{
                        "HardwareAddressNotSixBytes", Neighbour(NUD_REACHABLE, IP9, {0x02, 0, 0, 0, 0, 9, 0, 0}), {}},
                    TDumpCase{"NoConfirmationTime", Neighbour(NUD_REACHABLE, IP9, MAC9, {}), {}},
                    TDumpCase{"TruncatedConfirmationTime",
                              Neighbour(NUD_REACHABLE, IP9, MAC9, {{NDA_CACHEINFO, {1, 0, 0, 0, 0, 0, 0, 0}}}),
                              {}},
                    TDumpCase{"TwoInOneDatagram",
                              Reachable + Neighbour(NUD_PERMANENT, IP10, MAC9, {CacheInfo(100)}),
                              {{Host9, Address9, Now - 2}, {Host10, Address9, Now - 1}}},
                    TDumpCase{"OtherMessagesPassedOver",
                              Message(RTM_NEWROUTE, AF_INET, NUD_REACHABLE, IP10, MAC9, {CacheInfo(0)}) +
                                  Message(RTM_NEWNEIGH, AF_INET6, NUD_REACHABLE, std::vector<std::uint8_t>(16, 0xfe),
                                          MAC9, {CacheInfo(0)}) +
                                  Reachable + Done(),
                              {{Host9, Address9, Now - 2}}},
                    TDumpCase{"TruncatedAfterAWholeOne",
                              Reachable + TBytes(Reachable.begin(), Reachable.end() - 4),
                              {{Host9, Address9, Now - 2}}},
                    TDumpCase{"Empty", {}, {}}),
    [](const auto& info) { return info.param.Name; });

std::array<std::uint8_t, 16> Bytes16(std::vector<std::uint8_t> bytes)
{
    std::array<std::uint8_t, 16> array{};
    std::copy(bytes.begin(), bytes.end(), array.begin());
    return array;
}

// 2001:db8::9 and the all-nodes group ff02::1.
const std::vector<std::uint8_t> Global9{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9};
const std::vector<std::uint8_t> AllNodes{0xff, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

TBytes Neighbour6(std::uint16_t state, const std::vector<std::uint8_t>& ip, const std::vector<std::uint8_t>& hardware)
{
    return Message(RTM_NEWNEIGH, AF_INET6, state, ip, hardware, {CacheInfo(250)});
}

struct TDump6Case {
    std::string Name;
    TBytes Datagram;
    std::vector<TConfirmedNeighbour6> Neighbours;

    friend void PrintTo(const TDump6Case& c, std::ostream* out) { *out << c.Name; }
};

class ParseNeighbourDump6Test : public testing::TestWithParam<TDump6Case> {};

TEST_P(ParseNeighbourDump6Test, Neighbours)
{
    EXPECT_EQ(ParseNeighbourDump6(GetParam().Datagram, Now, 100), GetParam().Neighbours);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseNeighbourDump6Test,
    testing::Values(TDump6Case{"Stale", Neighbour6(NUD_STALE, Global9, MAC9), {{Bytes16(Global9), Address9, Now - 2}}},
                    TDump6Case{"MulticastGroupLeftOut", Neighbour6(NUD_NOARP, AllNodes, {0x33, 0x33, 0, 0, 0, 1}), {}},
                    TDump6Case{"FailedLeftOut", Neighbour6(NUD_FAILED, Global9, MAC9), {}},
                    TDump6Case{"IPv4LeftOut",
                               Reachable + Neighbour6(NUD_REACHABLE, Global9, MAC9),
                               {{Bytes16(Global9), Address9, Now - 2}}}),
    [](const auto& info) { return info.param.Name; });

// Runs a command with its output dropped; true when it ran and succeeded.
bool RunCommand(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int error = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // A failed spawn may leave child at 0, and waitpid would then wait for some other child of the
    // process group, so the error is tested first. Death by a signal counts as failure, like a
    // non-zero exit.
    return error == 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A network namespace of the test's own, deleted on every way out.
class TNamespace final {
public:
    TNamespace() : made_(RunCommand({"ip", "netns", "add", name_})) {}
    TNamespace(const TNamespace&) = delete;
    TNamespace& operator=(const TNamespace&) = delete;
    ~TNamespace()
    {
        // A name that could not be added may belong to a namespace made elsewhere, so that one is
        // left alone.
        if (made_)
            RunCommand({"ip", "netns", "delete", name_});
    }

    bool Made() const { return made_; }
    const std::string& Name() const { return name_; }

private:
    // Must stay declared above made_, whose initialiser uses it. The process id keeps test runs
    // going on at the same time apart.
    std::string name_ = "brl-dump-" + std::to_string(::getpid());
    bool made_;
};

// What ReadConfirmedNeighbours answers inside the namespace, from a child that enters it.
std::vector<TConfirmedNeighbour> ReadInside(const TNamespace& space)
{
    const std::string path = "/run/netns/" + space.Name();
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return {};
    // setns moves the calling thread into the other namespace, so a child does it and the test
    // process stays in its own.
    const pid_t child = ::fork();
    if (child == 0) {
        const int target = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // _exit skips the exit handlers and buffered output copied from the parent. The raw status
        // printed below shows code 2 as 512 and code 3 as 768.
        if (target < 0 || ::setns(target, CLONE_NEWNET) != 0)
            ::_exit(2);
        const auto neighbours = ReadConfirmedNeighbours(std::time(nullptr));
        // The records cross the pipe as raw memory. That works because the child is a fork of the
        // same program with the same layout, and it needs TConfirmedNeighbour to stay a plain type
        // without pointers.
        const auto* bytes = reinterpret_cast<const char*>(neighbours.data());
        for (std::size_t done = 0, size = neighbours.size() * sizeof(TConfirmedNeighbour); done < size;) {
            const ssize_t n = ::write(ends[1], bytes + done, size - done);
            if (n <= 0)
                ::_exit(3);
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(ends[1]);
    std::string received;
    char buffer[4096];
    // read gives 0 only once no write end is open, which is why the parent closes its own first;
    // otherwise this loop would wait forever.
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(ends[0]);
    int status = 0;
    // Waiting before the pipe is drained could hang, with the child blocked on a full pipe.
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child failed with status " << status;
    // The division drops a record cut short, and the copy gives the records an alignment that a
    // string's buffer does not promise.
    std::vector<TConfirmedNeighbour> neighbours(received.size() / sizeof(TConfirmedNeighbour));
    std::memcpy(neighbours.data(), received.data(), neighbours.size() * sizeof(TConfirmedNeighbour));
    return neighbours;
}

// The kernel's own answer, long enough to come in several datagrams.
TEST(ReadConfirmedNeighboursTest, ListsTheNamespacesConfirmedNeighbours)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root for a network namespace";
    if (!RunCommand({"ip", "-V"}))
        GTEST_SKIP() << "needs ip (iproute2)";
    const TNamespace space;
    ASSERT_TRUE(space.Made());
    TTempFolder folder;
    std::ofstream batch(folder / "batch");
    // The reachable neighbour must be listed and the failed one must not. With the 120 stale ones
    // added below, that makes the 121 entries expected.
    batch << "link add v0 type veth peer name v1\n"
             "addr add 198.51.100.1/24 dev v0\naddr add 198.51.100.2/24 dev v1\n"
             "link set v0 up\nlink set v1 up\n"
             "neigh replace 198.51.100.2 lladdr 02:00:00:00:00:02 dev v0 nud reachable\n"
             "neigh add 198.51.100.3 dev v0 nud failed\n";
    constexpr int Many = 120;
    // Hosts run from 10 to 129, 0a to 81 in hex, so two digits hold each. Without std::dec at the
    // end the next host number would be written in hex.
    for (int host = 10; host < 10 + Many; ++host)
        batch << "neigh replace 203.0.113." << host << " lladdr 02:00:00:00:01:" << std::hex << std::setw(2)
              << std::setfill('0') << host << std::dec << " dev v1 nud stale\n";
    batch.close();
    ASSERT_TRUE(RunCommand({"ip", "-n", space.Name(), "-batch", (folder / "batch").string()}));

    const std::int64_t before = std::time(nullptr);
    const auto neighbours = ReadInside(space);
    const std::int64_t after = std::time(nullptr);
    ASSERT_EQ(neighbours.size(), 1u + Many);
    const auto reachable = std::ranges::find(neighbours, 0xC6336402u, &TConfirmedNeighbour::IP);
    ASSERT_NE(reachable, neighbours.end());
    EXPECT_EQ(reachable->MAC, 0x020000000002u);
    // The batch set the entry before the clock was read, and times are whole seconds; the three
    // seconds of slack allow for both.
    EXPECT_GE(reachable->ConfirmedAt, before - 3);
    EXPECT_LE(reachable->ConfirmedAt, after);
    for (int host = 10; host < 10 + Many; ++host) {
        const auto stale = std::ranges::find(neighbours, 0xCB007100u + host, &TConfirmedNeighbour::IP);
        ASSERT_NE(stale, neighbours.end()) << "203.0.113." << host;
        EXPECT_EQ(stale->MAC, 0x020000000100u + host);
    }
}

}  // namespace
}  // namespace brellion
