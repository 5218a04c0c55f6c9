#include "mqttmessages.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

#include "devicelisting.h"
#include "macaddress.h"

namespace brellion {

namespace {

QString Text(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string Json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

std::string DeviceTopic(const TMQTTPlace& place, std::uint64_t mac)
{
    return place.Prefix + "/" + place.Site + "/device/" + TopicSafe(FormatMAC(mac));
}

std::string PlainMAC(std::uint64_t mac)
{
    std::string text = FormatMAC(mac);
    std::erase(text, '-');
    return text;
}

std::string ColonMAC(std::uint64_t mac)
{
    std::string text = FormatMAC(mac);
    std::ranges::replace(text, '-', ':');
    return text;
}

}  // namespace

std::string TopicSafe(std::string_view text)
{
    if (text.empty())
        return "_";
    std::string safe(text);
    for (char& c : safe)
        if (c == '+' || c == '#' || c == '/' || c == '\0')
            c = '_';
    return safe;
}

TMQTTMessage EventMessage(const TMQTTPlace& place, std::string_view siteName, const TStoreEvent& event,
                          std::string_view name, std::string_view maker)
{
    const QJsonObject object{
        {"kind", Text(EventKindText(event.Kind))},
        {"mac", event.MAC == 0 ? QString() : Text(FormatMAC(event.MAC))},
        {"ip", Text(event.IP)},
        {"detail", Text(event.Detail)},
        {"time", QDateTime::fromSecsSinceEpoch(event.Time, Qt::UTC).toString(Qt::ISODate)},
        {"name", Text(name)},
        {"maker", Text(maker)},
        {"site", Text(siteName)},
    };
    return {place.Prefix + "/" + place.Site + "/event", Json(object), false};
}

std::string DiscoveryTopic(const TMQTTPlace& place, std::uint64_t mac)
{
    return "homeassistant/device_tracker/brellion_" + place.Site + "_" + PlainMAC(mac) + "/config";
}

std::vector<TMQTTMessage> DeviceMessages(const TMQTTPlace& place, const TFeedDevice& device)
{
    // A device never seen has no state to tell.
    if (device.State == EPresenceState::Unknown)
        return {};
    const std::string_view state = StateName(device.State);
    const std::string topic = DeviceTopic(place, device.MAC);
    std::vector<TMQTTMessage> messages{{topic + "/state", std::string(state), true}};
    if (!device.Kind.empty())
        messages.push_back({topic + "/kind",
                            Json(QJsonObject{{"kind", Text(device.Kind)},
                                             {"system", Text(device.System)},
                                             {"model", Text(device.Model)},
                                             {"kind_confidence", device.KindConfidence}}),
                            true});
    if (!device.Tracked)
        return messages;
    // Quiet is still at home: it was seen within its away time.
    const bool home = device.State != EPresenceState::Gone;
    messages.push_back({topic + "/tracker", home ? "home" : "not_home", true});
    QJsonObject about{
        {"identifiers", QJsonArray{Text("brellion_" + place.Site + "_" + PlainMAC(device.MAC))}},
        {"connections", QJsonArray{QJsonArray{"mac", Text(ColonMAC(device.MAC))}}},
        {"name", device.Name.empty() ? Text(FormatMAC(device.MAC)) : Text(device.Name)},
        {"manufacturer", Text(device.Maker)},
    };
    if (!device.Model.empty())
        about.insert("model", Text(device.Model));
    if (!device.System.empty())
        about.insert("sw_version", Text(device.System));
    const QString id = Text("brellion_" + place.Site + "_" + PlainMAC(device.MAC));
    const QString name = device.Name.empty() ? Text(FormatMAC(device.MAC)) : Text(device.Name);
    const QJsonObject config{
        {"name", name},
        {"unique_id", id},
        {"state_topic", Text(topic + "/tracker")},
        {"payload_home", "home"},
        {"payload_not_home", "not_home"},
        {"source_type", "router"},
        {"device", about},
    };
    messages.push_back({DiscoveryTopic(place, device.MAC), Json(config), true});
    return messages;
}

}  // namespace brellion
