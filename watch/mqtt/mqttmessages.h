#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storerecords.h"

namespace brellion {

// One message for the broker; retained ones carry a state that a later subscriber must see.
struct TMQTTMessage {
    std::string Topic;
    std::string Payload;
    bool Retained = false;

    bool operator==(const TMQTTMessage&) const = default;
};

// Where the feed publishes: <prefix>/<site>/..., both already made topic-safe.
struct TMQTTPlace {
    std::string Prefix;
    std::string Site;
};

// What the feed tells of one device beside its events.
struct TFeedDevice {
    std::uint64_t MAC = 0;
    EPresenceState State = EPresenceState::Unknown;
    // Known, and its owner wants to hear it leave and come back: Home Assistant tracks it.
    bool Tracked = false;
    std::string Name;  // the user's, else the one it gave itself, else empty
    std::string Maker;
    // What it is (a KindName, empty when not recognised), its system, model and the confidence.
    std::string Kind;
    std::string System;
    std::string Model;
    int KindConfidence = 0;

    bool operator==(const TFeedDevice&) const = default;
};

// The text with each character that would make it a wildcard or a level of its own (+, #, /, NUL)
// replaced by '_'; an empty text becomes "_", since an empty level matches nothing on purpose.
std::string TopicSafe(std::string_view text);

// The event as JSON on <prefix>/<site>/event, not retained.
TMQTTMessage EventMessage(const TMQTTPlace& place, std::string_view siteName, const TStoreEvent& event,
                          std::string_view name, std::string_view maker);

// The device's retained messages: its state, its kind as JSON (kind, system, model,
// kind_confidence) when it has one, and for a tracked device the tracker's home/not_home and Home
// Assistant's discovery config, whose device carries the model and the system as sw_version. A
// device never seen has none.
std::vector<TMQTTMessage> DeviceMessages(const TMQTTPlace& place, const TFeedDevice& device);

// The discovery config's topic for the device, whose empty retained message removes it.
std::string DiscoveryTopic(const TMQTTPlace& place, std::uint64_t mac);

}  // namespace brellion
