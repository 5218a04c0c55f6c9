#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storerecords.h"

namespace brellion {

// An event of the journal with what the program knows of its device when it goes out.
struct TAlertEvent {
    std::int64_t Id = 0;
    TStoreEvent Event;
    std::string Name;
    std::string Maker;
};

// One message for a channel: a title, its text as lines, the urgency (0 low, 1 normal, 2 urgent),
// the kinds' names as tags, the events as JSON (an object, or an array for several) and an id of
// its own that the same events always get.
struct TAlert {
    std::string Title;
    std::string Text;
    std::uint8_t Urgency = 1;
    std::vector<std::string> Tags;
    std::string Json;
    std::string Id;
    std::size_t Events = 0;

    bool operator==(const TAlert&) const = default;
};

// A channel's own text for each event, with fields in braces: {kind} {name} {mac} {ip} {old_ip}
// {maker} {site} {time}; "{{" and "}}" stand for braces.
class TAlertTemplate final {
public:
    TAlertTemplate() = default;
    // The unknown fields, each once, go to unknown; they are kept as written.
    explicit TAlertTemplate(std::string text, std::vector<std::string>* unknown = nullptr);

    bool Empty() const { return text_.empty(); }
    std::string Fill(const TAlertEvent& event, std::string_view site) const;

private:
    std::string text_;
};

// Gateway, new router and conflict: these go out in quiet hours too.
bool UrgentKind(EEventKind kind);

// More events than this in one alert are counted, not listed.
inline constexpr std::size_t MostListed = 3;

// The alert for one event, or for several gathered in one ("5 new devices: ..., and 2 more"); a
// flood among them stands for the new devices beside it. The texts are in the user's language,
// with the channel's template for each event's line when it has one.
TAlert MakeAlert(const std::vector<TAlertEvent>& events, std::string_view site, const TAlertTemplate& custom);

// The event's JSON, as the MQTT feed publishes it.
std::string EventJson(const TAlertEvent& event, std::string_view site);

}  // namespace brellion
