#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devicelisting.h"
#include "makertable.h"

namespace brellion {

// An address the device had, and when it was first seen there (local time as the history holds it).
struct TWebAddress {
    std::string IP;
    double Since = 0;

    bool operator==(const TWebAddress&) const = default;
};

// A device as the page, the API and the metrics show it; its kind is Row.Kind.
struct TWebDevice {
    std::uint64_t Bits = 0;
    TDeviceListingRow Row;
    // What the user told: the name is Row.Name; Row.AutoName is the one heard.
    std::string Note;
    bool Known = false;
    bool TellPresence = false;
    // Its own away time; none for the default, 0 for never gone.
    std::optional<int> AwayMinutes;
    // Its IPv4 addresses, oldest first.
    std::vector<TWebAddress> IPv4History;

    bool operator==(const TWebDevice&) const = default;
};

// An alert channel as the metrics tell it, by its number alone: its URL may name private places.
struct TWebAlertChannel {
    int Number = 0;
    // The journal's events it has yet to pass on; none before the store is open.
    std::optional<std::int64_t> Backlog;
    // When its server last took an alert, Unix seconds; none since the start.
    std::optional<std::int64_t> LastSuccess;

    bool operator==(const TWebAlertChannel&) const = default;
};

// What the watch counted since the program started, for the metrics.
struct TWebCounters {
    // Committed events by their kind's text ("new_device"...).
    std::map<std::string, std::uint64_t> Events;
    std::uint64_t Sightings = 0;
    std::uint64_t IgnoredUnderFlood = 0;
    // The checks' durations in seconds, counted into the histogram's buckets (WebCheckBuckets).
    std::vector<std::uint64_t> CheckBuckets;
    std::uint64_t Checks = 0;
    double CheckSeconds = 0;
    double LastFlushSeconds = 0;
    std::uint64_t Flushes = 0;
    // Events the MQTT feed has not yet passed on; none without a broker.
    std::optional<std::int64_t> MQTTBacklog;
    bool MQTTConnected = false;
    // The central store's last success, Unix seconds; none without one.
    std::optional<std::int64_t> CentralLastSuccess;
    // The alert channels; none without one.
    std::vector<TWebAlertChannel> Alerts;

    bool operator==(const TWebCounters&) const = default;
};

// The upper bounds of the check duration histogram's buckets, in seconds.
inline const std::vector<double> WebCheckBuckets{0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30};

// What the watch's thread hands the server: read only once made, shared by every request.
struct TWebSnapshot {
    // Unix seconds when it was made.
    std::int64_t Made = 0;
    std::string Site;
    std::string Version;
    std::int64_t Started = 0;
    std::vector<TWebDevice> Devices;
    // The device's index in Devices by its address.
    std::map<std::uint64_t, std::size_t> ByMAC;
    TWebCounters Counters;
    // The sites of the central store; empty without one.
    std::vector<std::string> Sites;
    bool HasCentral = false;
    // The makers' table, for the central store's rows; none before it is read.
    std::shared_ptr<const TMakerTable> Makers;

    const TWebDevice* Find(std::uint64_t mac) const
    {
        const auto found = ByMAC.find(mac);
        return found == ByMAC.end() ? nullptr : &Devices[found->second];
    }
};

using TWebSnapshotPtr = std::shared_ptr<const TWebSnapshot>;

// What the snapshot's devices are made of: the watch's own, read on its thread.
struct TWebDeviceSources {
    const TMACList& History;
    const TDeviceNames& Names;
    const TAutoNames& AutoNames;
    const TPresence& Presence;
    const TNeighbours6& Neighbours6;
    TMakerLookup Maker;
    // The kind the user chose, else the one recognised.
    TRecognitionLookup Recognition;
};

// Fills the snapshot's devices and their index as the listing has them at its time Made.
void AddWebDevices(TWebSnapshot& snapshot, const TWebDeviceSources& sources);

}  // namespace brellion
