#include "listingline.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace brellion {
namespace {

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

std::string Text(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toString().toStdString();
}

}  // namespace

QString ListingLine(const TDeviceListingRow& row)
{
    QJsonArray ipv6;
    for (const std::string& address : row.IPv6)
        ipv6.append(Text(address));
    QJsonObject object{
        {"mac", Text(row.MAC)},
        {"name", Text(row.Name)},
        {"maker", Text(row.Maker)},
        {"state", static_cast<int>(row.State)},
        {"last_seen", static_cast<qint64>(row.LastSeen)},
        {"ipv4", Text(row.IPv4)},
        {"first_seen", row.FirstSeen},
        {"ipv6", ipv6},
        {"shown_ipv6", Text(row.ShownIPv6)},
        {"auto_name", Text(row.AutoName)},
        {"auto_name_source", Text(row.AutoNameSource)},
    };
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::optional<TDeviceListingRow> ListingRowOf(const QString& line)
{
    const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8());
    const QJsonObject object = document.object();
    if (!document.isObject() || !object.value(QLatin1String("mac")).isString())
        return std::nullopt;
    TDeviceListingRow row;
    row.MAC = Text(object, "mac");
    row.Name = Text(object, "name");
    row.Maker = Text(object, "maker");
    const int state = object.value(QLatin1String("state")).toInt();
    row.State = state >= 0 && state <= static_cast<int>(EPresenceState::Gone) ? static_cast<EPresenceState>(state)
                                                                              : EPresenceState::Unknown;
    row.LastSeen = object.value(QLatin1String("last_seen")).toInteger();
    row.IPv4 = Text(object, "ipv4");
    row.FirstSeen = object.value(QLatin1String("first_seen")).toDouble();
    for (const QJsonValue& address : object.value(QLatin1String("ipv6")).toArray())
        row.IPv6.push_back(address.toString().toStdString());
    row.ShownIPv6 = Text(object, "shown_ipv6");
    row.AutoName = Text(object, "auto_name");
    row.AutoNameSource = Text(object, "auto_name_source");
    return row;
}

}  // namespace brellion
