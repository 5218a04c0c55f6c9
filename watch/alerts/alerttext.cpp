#include "alerttext.h"

#include <QCoreApplication>
#include <QDateTime>
#include <algorithm>
#include <array>
#include <map>

#include "chosenname.h"
#include "macaddress.h"
#include "mqttmessages.h"

namespace brellion {

namespace {

const char* const Context = "brellion::TAlertText";

QString Q(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString Tr(const char* english, int count = -1)
{
    return QCoreApplication::translate(Context, english, nullptr, count);
}

std::string MACText(const TStoreEvent& event)
{
    return event.MAC == 0 ? std::string() : FormatMAC(event.MAC);
}

std::string Named(const TAlertEvent& event)
{
    return NamedDevice(event.Name, MACText(event.Event), event.Maker);
}

QString Title(EEventKind kind)
{
    switch (kind) {
    case EEventKind::NewDevice:
        return Tr(QT_TRANSLATE_NOOP("brellion::TAlertText", "New device on the network"));
    case EEventKind::IPChange:
        return Tr(QT_TRANSLATE_NOOP("brellion::TAlertText", "A device changed its IP address"));
    case EEventKind::Gone:
        return Tr(QT_TRANSLATE_NOOP("brellion::TAlertText", "A device left"));
    case EEventKind::Back:
        return Tr(QT_TRANSLATE_NOOP("brellion::TAlertText", "A device is back"));
    case EEventKind::GatewayChanged:
        return Tr(QT_TRANSLATE_NOOP("brellion::TAlertText", "The gateway changed hands"));
    case EEventKind::Conflict:
        return Tr(QT_TRANSLATE_NOOP("brellion::TAlertText", "Address conflict"));
    case EEventKind::Flood:
        return Tr(QT_TRANSLATE_NOOP("brellion::TAlertText", "Flood of new senders"));
    case EEventKind::NewRouter:
        return Tr(QT_TRANSLATE_NOOP("brellion::TAlertText", "New IPv6 router"));
    case EEventKind::KindChanged:
        return Tr(QT_TRANSLATE_NOOP("brellion::TAlertText", "A device looks like another kind"));
    }
    return {};
}

// The event in one line, as the kind's text tells it.
QString Line(const TAlertEvent& alert)
{
    const TStoreEvent& event = alert.Event;
    const QString named = Q(Named(alert));
    switch (event.Kind) {
    case EEventKind::NewDevice:
        return Tr(QT_TRANSLATE_NOOP("brellion::TAlertText", "New device %1, IP %2")).arg(named, Q(event.IP));
    case EEventKind::IPChange:
        return Tr(QT_TRANSLATE_NOOP("brellion::TAlertText", "%1 changed its IP from %2 to %3"))
            .arg(named, Q(event.Detail), Q(event.IP));
    case EEventKind::Gone:
        return Tr(QT_TRANSLATE_NOOP("brellion::TAlertText", "%1 left")).arg(named);
    case EEventKind::Back:
        return Tr(QT_TRANSLATE_NOOP("brellion::TAlertText", "%1 is back")).arg(named);
    case EEventKind::GatewayChanged:
        return Tr(QT_TRANSLATE_NOOP("brellion::TAlertText", "The gateway %1 is now held by %2, before by %3"))
            .arg(Q(event.IP), named, Q(event.Detail));
    case EEventKind::Conflict:
        return Tr(QT_TRANSLATE_NOOP("brellion::TAlertText", "%1 is claimed by %2"))
            .arg(Q(event.IP), Q(event.Detail.empty() ? MACText(event) : event.Detail));
    case EEventKind::Flood:
        return Tr(QT_TRANSLATE_NOOP("brellion::TAlertText", "%1 new senders were ignored")).arg(Q(event.Detail));
    case EEventKind::NewRouter:
        return Tr(QT_TRANSLATE_NOOP("brellion::TAlertText", "%1 announces itself as a router at %2"))
            .arg(named, Q(event.IP));
    case EEventKind::KindChanged:
        return Tr(QT_TRANSLATE_NOOP("brellion::TAlertText", "%1 now looks like another kind: %2"))
            .arg(named, Q(event.Detail));
    }
    return {};
}

std::uint8_t Urgency(EEventKind kind)
{
    if (UrgentKind(kind))
        return 2;
    return kind == EEventKind::Gone || kind == EEventKind::Back ? 0 : 1;
}

std::string TimeText(const TStoreEvent& event)
{
    return QDateTime::fromSecsSinceEpoch(event.Time, Qt::UTC).toString(Qt::ISODate).toStdString();
}

const std::array<std::string_view, 8> FieldNames{"kind", "name", "mac", "ip", "old_ip", "maker", "site", "time"};

std::string Field(std::string_view name, const TAlertEvent& alert, std::string_view site)
{
    const TStoreEvent& event = alert.Event;
    if (name == "kind")
        return std::string(EventKindText(event.Kind));
    if (name == "name")
        return Named(alert);
    if (name == "mac")
        return MACText(event);
    if (name == "ip")
        return event.IP;
    if (name == "old_ip")
        return event.Kind == EEventKind::IPChange ? event.Detail : std::string();
    if (name == "maker")
        return alert.Maker;
    if (name == "site")
        return std::string(site);
    return TimeText(event);
}

}  // namespace

TAlertTemplate::TAlertTemplate(std::string text, std::vector<std::string>* unknown) : text_(std::move(text))
{
    for (std::size_t open = text_.find('{'); open != std::string::npos; open = text_.find('{', open + 1)) {
        if (text_.compare(open, 2, "{{") == 0) {
            ++open;
            continue;
        }
        const std::size_t close = text_.find('}', open);
        if (close == std::string::npos)
            break;
        const std::string name = text_.substr(open + 1, close - open - 1);
        if (unknown != nullptr && std::ranges::find(FieldNames, name) == FieldNames.end() &&
            std::ranges::find(*unknown, name) == unknown->end())
            unknown->push_back(name);
    }
}

std::string TAlertTemplate::Fill(const TAlertEvent& event, std::string_view site) const
{
    std::string filled;
    for (std::size_t i = 0; i < text_.size(); ++i) {
        if ((text_[i] == '{' || text_[i] == '}') && i + 1 < text_.size() && text_[i + 1] == text_[i]) {
            filled += text_[i++];
            continue;
        }
        const std::size_t close = text_[i] == '{' ? text_.find('}', i) : std::string::npos;
        const std::string_view name =
            close == std::string::npos ? std::string_view() : std::string_view(text_).substr(i + 1, close - i - 1);
        if (std::ranges::find(FieldNames, name) == FieldNames.end()) {
            filled += text_[i];
            continue;
        }
        filled += Field(name, event, site);
        i = close;
    }
    return filled;
}

bool UrgentKind(EEventKind kind)
{
    return kind == EEventKind::GatewayChanged || kind == EEventKind::NewRouter || kind == EEventKind::Conflict;
}

std::string EventJson(const TAlertEvent& event, std::string_view site)
{
    return EventMessage({}, site, event.Event, event.Name, event.Maker).Payload;
}

TAlert MakeAlert(const std::vector<TAlertEvent>& events, std::string_view site, const TAlertTemplate& custom)
{
    TAlert alert;
    if (events.empty())
        return alert;
    // A flood stands for the new devices it brought.
    std::vector<const TAlertEvent*> told;
    const bool flood =
        std::ranges::any_of(events, [](const TAlertEvent& e) { return e.Event.Kind == EEventKind::Flood; });
    std::size_t floodBorn = 0;
    for (const TAlertEvent& event : events) {
        if (flood && event.Event.Kind == EEventKind::NewDevice)
            ++floodBorn;
        else
            told.push_back(&event);
    }
    const auto line = [&](const TAlertEvent& event) {
        return custom.Empty() ? Line(event) : Q(custom.Fill(event, site));
    };
    alert.Urgency = 0;
    for (const TAlertEvent* event : told) {
        alert.Urgency = std::max(alert.Urgency, Urgency(event->Event.Kind));
        const std::string tag(EventKindText(event->Event.Kind));
        if (std::ranges::find(alert.Tags, tag) == alert.Tags.end())
            alert.Tags.push_back(tag);
    }
    QStringList lines;
    if (told.size() == 1) {
        alert.Title = Title(told.front()->Event.Kind).toStdString();
        lines << line(*told.front());
    } else {
        const bool oneKind =
            std::ranges::all_of(told, [&](const TAlertEvent* e) { return e->Event.Kind == told.front()->Event.Kind; });
        const int count = static_cast<int>(told.size());
        alert.Title = (oneKind && told.front()->Event.Kind == EEventKind::NewDevice
                           ? Tr(QT_TRANSLATE_N_NOOP("brellion::TAlertText", "%n new device(s)"), count)
                           : Tr(QT_TRANSLATE_N_NOOP("brellion::TAlertText", "%n event(s) on the network"), count))
                          .toStdString();
        for (std::size_t i = 0; i < told.size() && i < MostListed; ++i)
            lines << line(*told[i]);
        if (told.size() > MostListed)
            lines << Tr(QT_TRANSLATE_NOOP("brellion::TAlertText", "and %1 more")).arg(told.size() - MostListed);
    }
    if (floodBorn > 0)
        lines << Tr(QT_TRANSLATE_N_NOOP("brellion::TAlertText", "%n new device(s) came with the flood"),
                    static_cast<int>(floodBorn));
    alert.Text = lines.join(u'\n').toStdString();
    if (events.size() == 1) {
        alert.Json = EventJson(events.front(), site);
    } else {
        alert.Json = "[";
        for (const TAlertEvent& event : events)
            alert.Json += (alert.Json.size() > 1 ? "," : "") + EventJson(event, site);
        alert.Json += "]";
    }
    alert.Id = std::to_string(events.front().Id) + "-" + std::to_string(events.back().Id);
    alert.Events = events.size();
    return alert;
}

}  // namespace brellion
