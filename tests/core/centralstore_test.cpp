#include "centralstore.h"

#include <csignal>
#include <cstring>
#include <future>
#include <mutex>
#include <poll.h>
#include <sqlite3.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include "centralexport.h"
#include "centralsender.h"
#include "datafile.h"
#include "datetime.h"
#include "devicestore.h"
#include "export.h"
#include "ipv4.h"
#include "macaddress.h"
#include "outbox.h"
#include "postgrescluster.h"
#include "sqlite.h"
#include "testsupport.h"

namespace brellion {
namespace {

// One cluster for the program; each test gets a database of its own.
TPostgresCluster& Cluster()
{
    static TPostgresCluster cluster;
    return cluster;
}

int databases = 0;

std::string NewDatabase()
{
    const std::string name = "test" + std::to_string(++databases);
    pg::TConnection(Cluster().ConnInfo()).Execute(("CREATE DATABASE " + name).c_str());
    std::string conninfo = Cluster().ConnInfo();
    return conninfo.replace(conninfo.find("dbname=central"), std::string::npos, "dbname=" + name);
}

// Each row of the query's result as one line of its columns, '|' between.
std::string Lines(pg::TConnection& connection, const char* sql, const pg::TParams& params = {})
{
    const pg::TResult result = connection.Query(sql, params);
    std::string text;
    for (int row = 0; row < result.Rows(); ++row) {
        for (int column = 0; column < result.Columns(); ++column)
            text += (column > 0 ? "|" : "") + (result.Null(row, column) ? "NULL" : result.Text(row, column));
        text += "\n";
    }
    return text;
}

// What the central store holds of the site, in a form the local store's rows are also put in.
std::string CentralDump(pg::TConnection& connection, const std::string& site)
{
    return "devices\n" +
           Lines(connection,
                 "SELECT mac || '|' || name || '|' || note || '|' || known || '|' || state || '|' || kind FROM devices "
                 "WHERE site = $1 ORDER BY mac",
                 {site}) +
           "sightings\n" +
           Lines(connection,
                 "SELECT mac || '|' || ip || '|' || last_seen || '|' || source FROM sightings WHERE site = $1 "
                 "ORDER BY mac, ip",
                 {site}) +
           "presence\n" +
           Lines(connection,
                 "SELECT mac || '|' || start_time || '|' || end_time FROM presence WHERE site = $1 ORDER BY 1",
                 {site}) +
           "events\n" +
           Lines(connection,
                 "SELECT seq || '|' || time || '|' || kind || '|' || mac || '|' || ip || '|' || detail FROM events "
                 "WHERE site = $1 ORDER BY seq",
                 {site}) +
           "addresses6\n" +
           Lines(connection, "SELECT mac || '|' || ip FROM addresses6 WHERE site = $1 ORDER BY 1", {site}) +
           "auto_names\n" +
           Lines(connection, "SELECT mac || '|' || source || '|' || name FROM auto_names WHERE site = $1 ORDER BY 1",
                 {site}) +
           "links\n" + Lines(connection, "SELECT mac || '|' || same_as FROM links WHERE site = $1 ORDER BY 1", {site});
}

// The same of the local store; events numbered from 1 in the order written.
std::string LocalDump(const std::filesystem::path& path)
{
    const TDeviceStore store(path, TDeviceStore::EAccess::Read);
    std::ostringstream out;
    out << "devices\n";
    for (const TStoredDevice& device : store.Devices())
        out << FormatMAC(device.MAC) << "|" << device.Name.Name << "|" << device.Name.Note << "|"
            << (device.Name.Known ? "true" : "false") << "|" << static_cast<int>(device.State) << "|"
            << static_cast<int>(device.ChosenKind) << "\n";
    out << "sightings\n";
    for (const TStoredSighting& sighting : store.Sightings())
        out << FormatMAC(sighting.MAC) << "|" << FormatIPv4(sighting.IP) << "|" << sighting.LastSeen << "|"
            << static_cast<int>(sighting.Source) << "\n";
    out << "presence\n";
    std::vector<std::string> intervals;
    for (const TStoredDevice& device : store.Devices())
        for (const TPresenceInterval& interval : store.Intervals(device.MAC, 0))
            intervals.push_back(FormatMAC(interval.MAC) + "|" + std::to_string(interval.Start) + "|" +
                                std::to_string(interval.End));
    std::ranges::sort(intervals);
    for (const std::string& line : intervals)
        out << line << "\n";
    out << "events\n";
    int seq = 0;
    for (const TStoreEvent& event : store.Events())
        out << ++seq << "|" << event.Time << "|" << static_cast<int>(event.Kind) << "|" << FormatMAC(event.MAC) << "|"
            << event.IP << "|" << event.Detail << "\n";
    out << "addresses6\n";
    for (const TStoredAddress6& address : store.Addresses6())
        out << FormatMAC(address.MAC) << "|" << FormatIPv6(address.IP) << "\n";
    out << "auto_names\n";
    for (const THeardName& name : store.AutoNames())
        out << FormatMAC(name.MAC) << "|" << static_cast<int>(name.Source) << "|" << name.Name << "\n";
    out << "links\n";
    for (const auto& [mac, sameAs] : store.Links().All())
        out << FormatMAC(mac) << "|" << FormatMAC(sameAs) << "\n";
    return out.str();
}

constexpr std::uint64_t DeviceA = 0x020000000001;
constexpr std::uint64_t DeviceB = 0x020000000002;
constexpr std::uint64_t DeviceC = 0x020000000003;

// A device first seen at the time: its sighting, state, interval and new-device event.
TStoreBatch NewDevice(std::uint64_t mac, const char* ip, TUnixTime time)
{
    TStoreBatch batch;
    batch.Sightings.push_back({mac, *ParseIPv4(ip), time, ESightingSource::Listener});
    batch.States.emplace_back(mac, EPresenceState::Here);
    batch.Intervals.push_back({mac, time, time});
    batch.Events.push_back({time, EEventKind::NewDevice, mac, ip, ""});
    return batch;
}

TStoredAddress6 Address6(std::uint64_t mac, const char* ip)
{
    TStoredAddress6 address;
    address.MAC = mac;
    address.IP = *ParseIPv6(ip);
    address.FirstSeen = 1000;
    address.LastSeen = 1000;
    address.Scope = EIPv6Scope::Global;
    return address;
}

// Waits for the condition, ten seconds unless told.
bool Eventually(const std::function<bool()>& condition, std::chrono::seconds time = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + time;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

struct TConnectionCase {
    std::string Name;
    std::string ConnInfo;
    // The error's text, empty when the string is taken.
    std::string Error;

    friend void PrintTo(const TConnectionCase& c, std::ostream* out) { *out << c.Name; }
};

class ConnectionStringTest : public testing::TestWithParam<TConnectionCase> {};

TEST_P(ConnectionStringTest, APasswordIsRefusedWithoutBeingRepeated)
{
    const TConnectionCase& test = GetParam();
    if (test.Error.empty()) {
        EXPECT_NO_THROW(pg::CheckConnectionString(test.ConnInfo));
        return;
    }
    ExpectHistoryError([&] { pg::CheckConnectionString(test.ConnInfo); }, std::errc::invalid_argument, test.Error);
}

const std::string PasswordError =
    "The central store's connection string carries a password; keep it in ~/.pgpass or the file PGPASSFILE names "
    "instead";

INSTANTIATE_TEST_SUITE_P(
    Central, ConnectionStringTest,
    testing::ValuesIn(std::vector<TConnectionCase>{
        {"KeywordsWithoutPassword", "host=db.example dbname=brellion user=site1", ""},
        {"URIWithoutPassword", "postgresql://site1@db.example:5433/brellion?sslmode=require", ""},
        {"PasswordKeyword", "host=db.example password=s3cret dbname=brellion", PasswordError},
        {"PasswordInURI", "postgresql://site1:s3cret@db.example/brellion", PasswordError},
        {"PasswordAsURIParameter", "postgresql://db.example/brellion?password=s3cret", PasswordError},
        {"Unparsable", "host='db.example",
         "The central store's connection string is invalid: unterminated quoted string in connection info "
         "string"},
    }),
    [](const auto& info) { return info.param.Name; });

class CentralSchemaTest : public testing::Test {
protected:
    std::string conninfo_ = NewDatabase();
    pg::TConnection connection_{conninfo_};
};

TEST_F(CentralSchemaTest, AnEmptyDatabaseGetsTheWholeSchema)
{
    EXPECT_TRUE(CentralSites(connection_).empty());
    TCentralStore store(conninfo_, "site1");
    EXPECT_EQ(CentralVersion(connection_), CentralSchemaVersion);
    EXPECT_EQ(
        Lines(connection_, "SELECT table_name FROM information_schema.tables WHERE table_schema = 'public' ORDER BY 1"),
        "addresses6\nauto_names\nbrellion_schema\ndevices\nevents\nlinks\npresence\nsightings\nsites\n");
}

TEST_F(CentralSchemaTest, AnOlderSchemaIsBroughtForwardKeepingItsRows)
{
    MigrateCentral(connection_, 1);
    connection_.Execute(
        "INSERT INTO devices (site, mac, name) VALUES ('site1', '02-00-00-00-00-01', 'printer'); "
        "INSERT INTO events VALUES ('site1', 1, 1000, 1, '02-00-00-00-00-01', '198.51.100.1', '')");
    ASSERT_EQ(CentralVersion(connection_), 1);

    TCentralStore store(conninfo_, "site1");

    EXPECT_EQ(CentralVersion(connection_), CentralSchemaVersion);
    EXPECT_EQ(Lines(connection_, "SELECT name FROM devices"), "printer\n");
    EXPECT_EQ(Lines(connection_, "SELECT COUNT(*) FROM links"), "0\n");
    EXPECT_EQ(Lines(connection_, "SELECT seq, store FROM events"), "1|\n");
}

// An older collector's rows stay as they were, with what the device is unknown until a newer one sends it.
TEST_F(CentralSchemaTest, AVersion4StoreGainsWhatDevicesAreKeepingItsRows)
{
    MigrateCentral(connection_, 4);
    connection_.Execute(
        "INSERT INTO sites VALUES ('site1', 2000); "
        "INSERT INTO devices (site, mac, name, kind) VALUES ('site1', '02-00-00-00-00-01', 'printer', 6), "
        "('site1', '02-00-00-00-00-02', 'laptop', 0); "
        "INSERT INTO sightings VALUES ('site1', '02-00-00-00-00-01', '198.51.100.1', 1000, 1000, 1), "
        "('site1', '02-00-00-00-00-02', '198.51.100.2', 1000, 1000, 1)");
    ASSERT_EQ(CentralVersion(connection_), 4);

    TCentralStore store(conninfo_, "site1");

    EXPECT_EQ(CentralVersion(connection_), 5);
    EXPECT_EQ(
        Lines(connection_,
              "SELECT mac, name, kind, recognised_kind, system, model, kind_confidence FROM devices ORDER BY mac"),
        "02-00-00-00-00-01|printer|6|unknown|||0\n02-00-00-00-00-02|laptop|0|unknown|||0\n");
    const std::vector<TDeviceListingRow> devices = CentralDevices(connection_, "site1", {});
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].Kind, "printer") << "the kind chosen at the site wins";
    EXPECT_EQ(devices[0].KindConfidence, 100);
    EXPECT_EQ(devices[1].Kind, "unknown");
    EXPECT_EQ(devices[1].KindConfidence, 0);
}

TEST_F(CentralSchemaTest, ANewerSchemaIsRefusedAndLeftAlone)
{
    connection_.Execute(
        "CREATE TABLE brellion_schema (version integer NOT NULL); INSERT INTO brellion_schema "
        "VALUES (6)");

    ExpectHistoryError([&] { TCentralStore store(conninfo_, "site1"); }, std::errc::not_supported,
                       "The central store's schema is version 6, newer than this Brellion's 5; nothing is sent to "
                       "it until Brellion is updated");

    EXPECT_EQ(
        Lines(connection_, "SELECT table_name FROM information_schema.tables WHERE table_schema = 'public' ORDER BY 1"),
        "brellion_schema\n");
    EXPECT_EQ(CentralVersion(connection_), 6);
}

// A local store with its outbox kept, and the central database it is sent to.
class OutboxTest : public testing::Test {
protected:
    void Send()
    {
        const TCentralBatch batch = outbox_->Next(SendBatch);
        central_.Send(batch);
        outbox_->Done(batch);
    }

    // A second site, with a store in the folder that knows one device, sent whole as site2.
    void SendSecondSite(const TTempFolder& folder)
    {
        {
            TDeviceStore store(folder / "brellion.sqlite");
            store.Write(NewDevice(DeviceB, "203.0.113.2", 1100));
        }
        TOutbox outbox(folder / "brellion.sqlite");
        outbox.Enable();
        TCentralStore(conninfo_, "site2").Send(outbox.Next(SendBatch));
    }

    TTempFolder folder_;
    std::filesystem::path path_ = folder_ / "brellion.sqlite";
    TDeviceStore store_{path_};
    std::string conninfo_ = NewDatabase();
    pg::TConnection connection_{conninfo_};
    TCentralStore central_{conninfo_, "site1"};
    std::unique_ptr<TOutbox> outbox_ = std::make_unique<TOutbox>(path_);
};

TEST_F(OutboxTest, NothingIsKeptUntilEnabledAndThenTheWholeStoreGoesFirst)
{
    store_.Write(NewDevice(DeviceA, "198.51.100.1", 1000));
    // What COPY must escape, and a NULL away time.
    const std::pair<std::uint64_t, TDeviceName> name{DeviceA, {"printer\tA\\B", "hall\nsecond floor", true}};
    store_.SaveNames({&name, 1});
    store_.SaveChosenKind(DeviceA, EKind::Printer);
    EXPECT_EQ(outbox_->Waiting(), 0);

    outbox_->Enable();
    store_.Write(NewDevice(DeviceB, "198.51.100.2", 1100));
    const TCentralBatch first = outbox_->Next(SendBatch);
    EXPECT_TRUE(first.All);
    central_.Send(first);
    outbox_->Done(first);

    EXPECT_EQ(outbox_->Waiting(), 0);
    EXPECT_TRUE(outbox_->Next(SendBatch).Empty());
    EXPECT_EQ(CentralDump(connection_, "site1"), LocalDump(path_));

    // A kind chosen later goes by the upsert.
    store_.SaveChosenKind(DeviceB, EKind::Camera);
    Send();
    EXPECT_EQ(CentralDump(connection_, "site1"), LocalDump(path_));
    EXPECT_EQ(Lines(connection_, "SELECT kind FROM devices ORDER BY mac"), "6\n11\n");
}

struct RecognitionSendCase {
    const char* name;
    // What the collector recognises the device as, one commit after another.
    std::vector<TStoredRecognition> recognised;
    // Whether each left the device's row in the outbox.
    std::vector<bool> sent;
    // The central row, and the device as the central store's listing reads it back.
    std::string row;
    std::string listed;

    friend void PrintTo(const RecognitionSendCase& c, std::ostream* out) { *out << c.name; }
};

class RecognitionSendTest : public OutboxTest, public testing::WithParamInterface<RecognitionSendCase> {};

TEST_P(RecognitionSendTest, ArrivesWhenItChanges)
{
    const RecognitionSendCase& c = GetParam();
    store_.Write(NewDevice(DeviceA, "198.51.100.1", 1000));
    outbox_->Enable();
    Send();
    std::vector<bool> sent;
    for (const TStoredRecognition& recognised : c.recognised) {
        TStoreBatch batch;
        batch.Recognitions.push_back(recognised);
        store_.Write(batch);
        sent.push_back(outbox_->Waiting() > 0);
        Send();
    }
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(Lines(connection_, "SELECT recognised_kind, system, model, kind_confidence FROM devices WHERE mac = $1",
                    {FormatMAC(DeviceA)}),
              c.row);
    const std::vector<TDeviceListingRow> devices = CentralDevices(connection_, "site1", {});
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].Kind + "|" + devices[0].System + "|" + devices[0].Model + "|" +
                  std::to_string(devices[0].KindConfidence),
              c.listed);
}

const TStoredRecognition Pixel{DeviceA, EKind::Phone, "Android 14", "Pixel 8", 70};

INSTANTIATE_TEST_SUITE_P(
    Central, RecognitionSendTest,
    testing::ValuesIn(std::vector<RecognitionSendCase>{
        {"Recognised", {Pixel}, {true}, "phone|Android 14|Pixel 8|70\n", "phone|Android 14|Pixel 8|70"},
        {"TheSameAgainLeavesNothing",
         {Pixel, Pixel},
         {true, false},
         "phone|Android 14|Pixel 8|70\n",
         "phone|Android 14|Pixel 8|70"},
        {"AChangedSystemGoesAgain",
         {Pixel, {DeviceA, EKind::Phone, "Android 15", "Pixel 8", 70}},
         {true, true},
         "phone|Android 15|Pixel 8|70\n",
         "phone|Android 15|Pixel 8|70"},
        {"ASystemWithoutKind",
         {{DeviceA, EKind::Unknown, "embedded Linux (busybox 1.36.1)", "", 0}},
         {true},
         "unknown|embedded Linux (busybox 1.36.1)||0\n",
         "unknown|embedded Linux (busybox 1.36.1)||0"},
        {"NoLongerRecognised",
         {Pixel, {DeviceA, EKind::Unknown, "", "", 0}},
         {true, true},
         "unknown|||0\n",
         "unknown|||0"},
        {"NothingRecognisedChangesNothing",
         {{DeviceA, EKind::Unknown, "", "", 0}},
         {false},
         "unknown|||0\n",
         "unknown|||0"},
        // Cleaned as any text of the central store is where it is read.
        {"HiddenCharactersReadBackCleaned",
         {{DeviceA, EKind::Tv, "Tizen\u202e", "QE55\tQ80", 35}},
         {true},
         "tv|Tizen\u202e|QE55\tQ80|35\n",
         "tv|Tizen|QE55Q80|35"},
    }),
    [](const auto& info) { return info.param.name; });

// The kind chosen by hand travels beside the recognised one and wins where the central store is read.
TEST_F(OutboxTest, TheChosenKindWinsOverTheRecognisedCentrallyToo)
{
    store_.Write(NewDevice(DeviceA, "198.51.100.1", 1000));
    TStoreBatch batch;
    batch.Recognitions.push_back(Pixel);
    store_.Write(batch);
    store_.SaveChosenKind(DeviceA, EKind::Tablet);
    outbox_->Enable();
    Send();
    EXPECT_EQ(Lines(connection_, "SELECT kind, recognised_kind, kind_confidence FROM devices"), "2|phone|70\n");
    const std::vector<TDeviceListingRow> devices = CentralDevices(connection_, "site1", {});
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].Kind, "tablet");
    EXPECT_EQ(devices[0].System, "Android 14");
    EXPECT_EQ(devices[0].KindConfidence, 100);
}

// A store of version 7 lacks the columns the sender reads: it waits for the watch to bring it up to
// date, which keeps its rows.
TEST(OutboxVersionTest, AStoreWithoutTheSentColumnsWaitsForTheWatch)
{
    const TTempFolder folder;
    const std::filesystem::path path = folder / "brellion.sqlite";
    TDeviceStore(path).Write(NewDevice(DeviceA, "198.51.100.1", 1000));
    {
        sqlite::TDatabase db(path, SQLITE_OPEN_READWRITE);
        db.Execute(
            "ALTER TABLE devices DROP COLUMN recognised_kind; ALTER TABLE devices DROP COLUMN system; "
            "ALTER TABLE devices DROP COLUMN model; ALTER TABLE devices DROP COLUMN kind_confidence; "
            "PRAGMA user_version = 7");
    }
    ExpectHistoryError([&] { TOutbox outbox(path); }, std::errc::resource_unavailable_try_again,
                       "The device store is not brought up to date yet\n" + path.string());
    EXPECT_EQ(TDeviceStore(path).Devices().size(), 1u);
    TOutbox outbox(path);
    outbox.Enable();
    EXPECT_EQ(outbox.Next(SendBatch).Upserts[0],
              (TCentralRows{{"02-00-00-00-00-01", "", "", "f", std::nullopt, "f", "1", "0", "unknown", "", "", "0"}}));
}

TEST_F(OutboxTest, TheFirstSyncCarriesTheHistorysFirstSightings)
{
    TMACList history;
    history.Add("02-00-00-00-00-01", {IPText("198.51.100.1   "), FromUnixTime(500)});
    // From before the store began: never seen since.
    history.Add("02-00-00-00-00-03", {IPText("198.51.100.3   "), FromUnixTime(400)});
    TDataFile(folder_ / "data.qtx").SaveData(history);
    store_.Write(NewDevice(DeviceA, "198.51.100.1", 1000));
    store_.Write(NewDevice(DeviceB, "198.51.100.2", 1100));
    outbox_->Enable();
    Send();
    // Later sightings keep the earliest.
    store_.Write(NewDevice(DeviceA, "198.51.100.1", 2000));
    Send();

    EXPECT_EQ(Lines(connection_, "SELECT mac, ip, first_seen, last_seen FROM sightings ORDER BY mac"),
              "02-00-00-00-00-01|198.51.100.1|500|2000\n02-00-00-00-00-02|198.51.100.2|1100|1100\n"
              "02-00-00-00-00-03|198.51.100.3|400|0\n");
}

TEST_F(OutboxTest, WithoutACentralStoreTheOutboxStopsAndEmpties)
{
    outbox_->Enable();
    store_.Write(NewDevice(DeviceA, "198.51.100.1", 1000));
    TOutbox::Disable(path_);
    EXPECT_EQ(outbox_->Waiting(), 0);
    store_.Write(NewDevice(DeviceB, "198.51.100.2", 1100));
    EXPECT_EQ(outbox_->Waiting(), 0);
    outbox_->Enable();
    EXPECT_TRUE(outbox_->Next(SendBatch).All) << "started again, the whole store goes first";
}

TEST_F(OutboxTest, ChangesArriveAsTheyStandAndGoneRowsGoCentrallyToo)
{
    outbox_->Enable();
    Send();
    TStoreBatch batch = NewDevice(DeviceA, "198.51.100.1", 1000);
    batch.Addresses6 = {Address6(DeviceA, "2001:db8::1"), Address6(DeviceA, "2001:db8::2")};
    batch.AutoNames.push_back({DeviceA, ENameSource::DHCP, "printer", 1000});
    store_.Write(batch);
    TDeviceLinks links;
    links.Link(DeviceB, DeviceA);
    store_.SaveLinks(links);
    Send();
    ASSERT_EQ(CentralDump(connection_, "site1"), LocalDump(path_));

    TStoreBatch later;
    later.Sightings.push_back({DeviceA, *ParseIPv4("198.51.100.1"), 2000, ESightingSource::Kernel});
    later.DroppedAddresses6.emplace_back(DeviceA, *ParseIPv6("2001:db8::2"));
    store_.Write(later);
    store_.SaveLinks(TDeviceLinks());
    Send();

    EXPECT_EQ(CentralDump(connection_, "site1"), LocalDump(path_));
    EXPECT_EQ(Lines(connection_, "SELECT first_seen, last_seen FROM sightings"), "1000|2000\n")
        << "the first sighting stays";
}

TEST_F(OutboxTest, ARowChangedWhileItWasSentStaysInTheOutbox)
{
    outbox_->Enable();
    Send();
    store_.Write(NewDevice(DeviceA, "198.51.100.1", 1000));
    const TCentralBatch batch = outbox_->Next(SendBatch);
    TStoreBatch later;
    later.Sightings.push_back({DeviceA, *ParseIPv4("198.51.100.1"), 2000, ESightingSource::Kernel});
    store_.Write(later);
    central_.Send(batch);
    outbox_->Done(batch);

    EXPECT_EQ(outbox_->Waiting(), 1);
    Send();
    EXPECT_EQ(CentralDump(connection_, "site1"), LocalDump(path_));
}

TEST_F(OutboxTest, ABatchSentTwiceChangesNothing)
{
    outbox_->Enable();
    Send();
    store_.Write(NewDevice(DeviceA, "198.51.100.1", 1000));
    store_.Write(NewDevice(DeviceB, "198.51.100.2", 1100));
    const TCentralBatch batch = outbox_->Next(SendBatch);
    central_.Send(batch);
    const std::string once = CentralDump(connection_, "site1");
    // As when the commit reached the server but its answer never came back.
    central_.Send(batch);
    outbox_->Done(batch);

    EXPECT_EQ(CentralDump(connection_, "site1"), once);
    EXPECT_EQ(once, LocalDump(path_));
}

TEST_F(OutboxTest, SitesKeepTheirOwnRows)
{
    outbox_->Enable();
    store_.Write(NewDevice(DeviceA, "198.51.100.1", 1000));
    Send();
    TTempFolder other;
    SendSecondSite(other);

    EXPECT_EQ(CentralDump(connection_, "site1"), LocalDump(path_));
    EXPECT_EQ(CentralDump(connection_, "site2"), LocalDump(other / "brellion.sqlite"));
    EXPECT_EQ(Lines(connection_, "SELECT site FROM sites ORDER BY 1"), "site1\nsite2\n");
    EXPECT_EQ(CentralSites(connection_), (std::vector<std::string>{"site1", "site2"}));
}

TEST_F(OutboxTest, AStoreMadeAnewUnderTheSameSiteAddsItsEvents)
{
    outbox_->Enable();
    store_.Write(NewDevice(DeviceA, "198.51.100.1", 1000));
    Send();
    // As when the store was set aside and made again, or a second collector took the same site name:
    // its events are numbered from 1 again.
    TTempFolder other;
    {
        TDeviceStore store(other / "brellion.sqlite");
        store.Write(NewDevice(DeviceB, "198.51.100.2", 1100));
    }
    TOutbox outbox(other / "brellion.sqlite");
    outbox.Enable();
    TCentralStore(conninfo_, "site1").Send(outbox.Next(SendBatch));
    store_.Write(NewDevice(DeviceC, "198.51.100.3", 1200));
    Send();

    EXPECT_EQ(Lines(connection_, "SELECT seq, mac FROM events ORDER BY time"),
              "1|02-00-00-00-00-01\n1|02-00-00-00-00-02\n2|02-00-00-00-00-03\n");
    EXPECT_EQ(Lines(connection_, "SELECT COUNT(DISTINCT store) FROM events WHERE store <> ''"), "2\n");
}

TEST_F(OutboxTest, TheSitesExportCarriesEachPairWithItsSiteLast)
{
    outbox_->Enable();
    TStoreBatch batch = NewDevice(DeviceA, "198.51.100.1", 1000);
    batch.Addresses6 = {Address6(DeviceA, "2001:db8::1")};
    batch.AutoNames.push_back({DeviceA, ENameSource::DHCP, "=cmd", 1000});
    batch.Recognitions.push_back({DeviceA, EKind::Printer, "HP Jetdirect", "LaserJet \"M404\", duplex", 85});
    store_.Write(batch);
    const std::pair<std::uint64_t, TDeviceName> name{DeviceA, {"printer, hall", "", true}};
    store_.SaveNames({&name, 1});
    Send();
    TTempFolder other;
    SendSecondSite(other);

    const auto csv = [&](std::optional<std::string> site) {
        std::string text;
        ExportSitesCSV(
            [&](const std::function<void(const TExportRow&)>& row) {
                ForEachCentralExportRow(
                    connection_, site, [](std::string_view mac) { return "maker of " + std::string(mac); }, row);
            },
            [&](std::string_view bytes) { text += bytes; });
        return text;
    };
    const auto local = [](TUnixTime time) {
        std::string text;
        AppendISODateTime(text, FromUnixTime(time));
        return text;
    };
    const std::string header =
        "mac,maker,name,known,ip,first_seen,last_seen,family,auto_name,auto_name_source,kind,system,model,"
        "kind_confidence,site\r\n";
    const std::string site2 = "02-00-00-00-00-02,maker of 02-00-00-00-00-02,,no,203.0.113.2," + local(1100) +
                              ",1970-01-01T00:18:20Z,4,,,unknown,,,0,site2\r\n";
    const std::string printer = ",printer,HP Jetdirect,\"LaserJet \"\"M404\"\", duplex\",85,site1\r\n";
    EXPECT_EQ(csv(std::nullopt),
              header + "02-00-00-00-00-01,maker of 02-00-00-00-00-01,\"printer, hall\",yes,198.51.100.1," +
                  local(1000) + ",1970-01-01T00:16:40Z,4,'=cmd,dhcp" + printer +
                  "02-00-00-00-00-01,maker of 02-00-00-00-00-01,\"printer, hall\",yes,2001:db8::1," + local(1000) +
                  ",1970-01-01T00:16:40Z,6,'=cmd,dhcp" + printer + site2);
    EXPECT_EQ(csv("site2"), header + site2);
    EXPECT_EQ(csv("elsewhere"), header);

    std::string json = ExportSitesJSON([&](const std::function<void(const TExportRow&)>& row) {
        ForEachCentralExportRow(connection_, "site2", {}, row);
    });
    EXPECT_NE(json.find("\"name\": \"\",\n        \"site\": \"site2\",\n        \"kind\": \"unknown\",\n"
                        "        \"system\": \"\",\n        \"model\": \"\",\n        \"kind_confidence\": 0\n    }"),
              std::string::npos)
        << json;
}

// A collector in a process of its own: writes each batch to the store while its sender runs, telling
// its pipe after each, then waits to be killed, at the latest with the object.
class TCollector final {
public:
    TCollector(const std::filesystem::path& path, const std::string& conninfo, const std::vector<TStoreBatch>& batches,
               std::chrono::milliseconds lastRetry = LastRetry)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            try {
                TDeviceStore store(path);
                TCentralSender sender(conninfo, "site1", path, {}, lastRetry);
                for (const TStoreBatch& batch : batches) {
                    store.Write(batch);
                    sender.Wake();
                    if (::write(fds[1], "w", 1) != 1)
                        ::_exit(1);
                }
                while (true)
                    ::pause();
            } catch (...) {
                // Never back into the test program's own run.
                ::_exit(1);
            }
        }
        ::close(fds[1]);
        written_ = fds[0];
    }
    ~TCollector() { Kill(); }
    TCollector(const TCollector&) = delete;
    TCollector& operator=(const TCollector&) = delete;

    // Whether the collector wrote its batches.
    bool Written(std::size_t count) const
    {
        char byte = 0;
        for (std::size_t i = 0; i < count; ++i)
            if (::read(written_, &byte, 1) != 1)
                return false;
        return true;
    }

    void Kill()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        ::close(written_);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int written_ = -1;
};

// Ends the sender on a thread of its own, so that a test can tell whether that returns well before
// the database would let it, and then release the database either way.
std::future<void> End(std::unique_ptr<TCentralSender>& sender)
{
    return std::async(std::launch::async, [&] { sender.reset(); });
}

bool Soon(const std::future<void>& ending)
{
    return ending.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
}

TEST(CentralSenderTest, EndsAtOnceWhileTheDatabaseGivesNoAnswer)
{
    TTempFolder folder;
    const std::filesystem::path path = folder / "brellion.sqlite";
    {
        TDeviceStore store(path);
        TOutbox(path).Enable();
        store.Write(NewDevice(DeviceA, "198.51.100.1", 1000));
    }

    // A server that takes connections and never answers them.
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (folder / ".s.PGSQL.5999").string();
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(server, 8), 0);
    auto sender = std::make_unique<TCentralSender>(
        "host=" + folder.Path().string() + " port=5999 dbname=central user=brellion connect_timeout=600", "site1",
        path);
    pollfd waiting{server, POLLIN, 0};
    ASSERT_EQ(::poll(&waiting, 1, 10000), 1) << "the sender never tried to connect";
    std::future<void> ending = End(sender);
    EXPECT_TRUE(Soon(ending)) << "the sender waited on a connection that never answers";
    ::close(server);
    ending.wait();

    // A database that stops answering in the middle of a send.
    const std::string conninfo = NewDatabase();
    sender = std::make_unique<TCentralSender>(conninfo, "site1", path);
    pg::TConnection connection(conninfo);
    ASSERT_TRUE(Eventually([&] {
        return Lines(connection, "SELECT COUNT(*) FROM pg_tables WHERE tablename = 'events'") == "1\n" &&
               Lines(connection, "SELECT COUNT(*) FROM events") == "1\n";
    }));
    const pg::TResult backend = connection.Query(
        "SELECT pid FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid() "
        "AND application_name = 'brellion'");
    ASSERT_EQ(backend.Rows(), 1);
    const auto pid = static_cast<pid_t>(backend.Integer(0, 0));
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    TDeviceStore(path).Write(NewDevice(DeviceB, "198.51.100.2", 1100));
    sender->Wake();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ending = End(sender);
    EXPECT_TRUE(Soon(ending)) << "the sender waited on a database that stopped answering";
    ::kill(pid, SIGCONT);
}

struct TSilenceCase {
    std::string Name;
    // A change comes right after the server goes silent, rather than nothing.
    bool Change = false;

    friend void PrintTo(const TSilenceCase& c, std::ostream* out) { *out << c.Name; }
};

class SilentServerTest : public testing::TestWithParam<TSilenceCase> {};

TEST_P(SilentServerTest, TheOutageIsToldWithinFifteenSeconds)
{
    TTempFolder folder;
    const std::filesystem::path path = folder / "brellion.sqlite";
    {
        TDeviceStore store(path);
        TOutbox(path).Enable();
        store.Write(NewDevice(DeviceA, "198.51.100.1", 1000));
    }
    const std::string conninfo = NewDatabase();
    std::mutex mutex;
    std::optional<std::chrono::steady_clock::time_point> told;
    auto sender = std::make_unique<TCentralSender>(conninfo, "site1", path, [&](const std::string& problem) {
        const std::lock_guard lock(mutex);
        if (!problem.empty() && !told)
            told = std::chrono::steady_clock::now();
    });
    {
        pg::TConnection connection(conninfo);
        ASSERT_TRUE(Eventually([&] {
            return Lines(connection, "SELECT COUNT(*) FROM pg_tables WHERE tablename = 'events'") == "1\n" &&
                   Lines(connection, "SELECT COUNT(*) FROM events") == "1\n";
        }));
    }

    // The sender's connection stays open on a server that no longer answers, as on a hung machine.
    Cluster().Freeze();
    const auto silent = std::chrono::steady_clock::now();
    if (GetParam().Change) {
        TDeviceStore(path).Write(NewDevice(DeviceB, "198.51.100.2", 1100));
        sender->Wake();
    }
    const bool seen = Eventually(
        [&] {
            const std::lock_guard lock(mutex);
            return told.has_value();
        },
        std::chrono::seconds(60));
    std::future<void> ending = End(sender);
    Cluster().Thaw();
    ending.wait();
    ASSERT_TRUE(seen) << "no outage told within a minute";
    const double after = std::chrono::duration<double>(*told - silent).count();
    RecordProperty("seconds", std::to_string(after));
    EXPECT_LE(after, 15.0);
}

INSTANTIATE_TEST_SUITE_P(Central, SilentServerTest,
                         testing::ValuesIn(std::vector<TSilenceCase>{{"WhileSending", true}, {"WhileIdle", false}}),
                         [](const testing::TestParamInfo<TSilenceCase>& info) { return info.param.Name; });

TEST(CentralSenderTest, WhatCameDuringAnOutageArrivesOnceAndInOrderAcrossARestart)
{
    TTempFolder folder;
    const std::filesystem::path path = folder / "brellion.sqlite";
    const std::string conninfo = NewDatabase();
    const auto centralEvents = [&] {
        try {
            pg::TConnection connection(conninfo);
            return Lines(connection, "SELECT COUNT(*) FROM events");
        } catch (const THistoryError&) {
            return std::string("down");
        }
    };

    // The outage outlasts the sender's longest wait between tries, which is shortened for the test.
    constexpr std::chrono::seconds lastRetry{4};
    constexpr auto outage = 3 * lastRetry;
    auto collector =
        std::make_unique<TCollector>(path, conninfo, std::vector{NewDevice(DeviceA, "198.51.100.1", 1000)}, lastRetry);
    ASSERT_TRUE(collector->Written(1));
    ASSERT_TRUE(Eventually([&] { return centralEvents() == "1\n"; }));

    Cluster().Stop();
    const auto stopped = std::chrono::steady_clock::now();
    // Two devices come while the database is away; the collector dies after the first and is started
    // again.
    collector.reset();
    collector =
        std::make_unique<TCollector>(path, conninfo, std::vector{NewDevice(DeviceB, "198.51.100.2", 1100)}, lastRetry);
    ASSERT_TRUE(collector->Written(1));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    collector.reset();
    collector =
        std::make_unique<TCollector>(path, conninfo, std::vector{NewDevice(DeviceC, "198.51.100.3", 1200)}, lastRetry);
    ASSERT_TRUE(collector->Written(1));
    std::this_thread::sleep_until(stopped + outage);
    EXPECT_EQ(TOutbox(path).Waiting(), 2 * 4) << "each device's sighting, state, interval and event wait";
    Cluster().Start();

    // By then the sender waits its longest between tries.
    ASSERT_TRUE(Eventually([&] { return centralEvents() == "3\n"; }, lastRetry + std::chrono::seconds(10)));
    ASSERT_TRUE(Eventually([&] { return TOutbox(path).Waiting() == 0; }));
    collector.reset();
    pg::TConnection connection(conninfo);
    EXPECT_EQ(CentralDump(connection, "site1"), LocalDump(path));
    EXPECT_EQ(Lines(connection, "SELECT seq FROM events ORDER BY seq"), "1\n2\n3\n");
}

}  // namespace
}  // namespace brellion
