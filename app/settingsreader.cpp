#include "settingsreader.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <algorithm>
#include <exception>
#include <stdexcept>
#include <vector>

#include "alertpace.h"
#include "postgres.h"
#include "presence.h"
#include "protocol.h"

namespace brellion {
namespace {

// What a key's value must be.
enum class EKind {
    Switch,      // true or false (1 or 0)
    Count,       // a whole number from Least to Most
    Text,        // one text, blanks at its ends dropped
    Command,     // one text, as written
    Connection,  // one text for the central store's connection, which must carry no password
    List,        // texts, any
    Bytes,       // the program's own, checked where it is used
};

struct TRule {
    const char* Key;
    EKind Kind;
    QVariant Default;
    qint64 Least = 0;
    qint64 Most = 0;
};

constexpr qint64 YearMinutes = 365 * 24 * 60;
// The most of a refused value a message shows.
constexpr qsizetype ShownLength = 40;

// Every setting the program reads.
const std::vector<TRule>& Rules()
{
    static const std::vector<TRule> rules{
        {"names/lookUpDNS", EKind::Switch, true},
        // 0 for never gone.
        {"presence/awayMinutes", EKind::Count, DefaultAwayMinutes, 0, YearMinutes},
        {"listener/enabled", EKind::Switch, true},
        {"listener/interfaces", EKind::List, QStringList()},
        {"listener/maxPairs", EKind::Count, static_cast<qint64>(listen::DefaultMaxPairs), 1,
         static_cast<qint64>(listen::MaxPairsLimit)},
        {"listener/ringMB", EKind::Count, static_cast<qint64>(listen::DefaultRingMB), 1,
         static_cast<qint64>(listen::MaxRingMB)},
        {"site/name", EKind::Text, QSysInfo::machineHostName()},
        {"events/command", EKind::Command, QString()},
        {"mqtt/url", EKind::Text, QString()},
        {"mqtt/credentials", EKind::Text, QString()},
        {"mqtt/authority", EKind::Text, QString()},
        {"central/url", EKind::Connection, QString()},
        // Each alert channel N of alerts/N/...; the alerts check what the rules cannot.
        {"alerts/#/url", EKind::Text, QString()},
        {"alerts/#/kinds", EKind::List, QStringList()},
        {"alerts/#/devices", EKind::Text, QStringLiteral("all")},
        {"alerts/#/template", EKind::Command, QString()},
        {"alerts/#/quiet", EKind::Text, QString()},
        {"alerts/#/rate", EKind::Count, DefaultAlertsPerMinute, 1, 6000},
        {"alerts/credentials", EKind::Text, QString()},
        {"alerts/authority", EKind::Text, QString()},
        {"notices/enabled", EKind::Switch, true},
        {"notices/muted", EKind::List, QStringList()},
        {"notices/kindsOff", EKind::List, QStringList()},
        {"window/geometry", EKind::Bytes, QByteArray()},
        {"window/splitter", EKind::Bytes, QByteArray()},
        {"window/showNames", EKind::Switch, false},
        {"devices/geometry", EKind::Bytes, QByteArray()},
        {"devices/header", EKind::Bytes, QByteArray()},
        {"devices/open", EKind::Switch, true},
        {"tray/told", EKind::Switch, false},
        // Off unless set; "true" for 127.0.0.1:8180.
        {"web/listen", EKind::Text, QString()},
        {"web/tls/certificate", EKind::Text, QString()},
        {"web/tls/key", EKind::Text, QString()},
        {"web/plainOnLAN", EKind::Switch, false},
        {"web/users", EKind::Text, QStringLiteral("web-users")},
        {"web/openMetrics", EKind::Switch, false},
        {"web/sessionMinutes", EKind::Count, 12 * 60, 1, 7 * 24 * 60},
    };
    return rules;
}

// The key with the number of its group, as in alerts/2/url, as '#'.
QString Pattern(const QString& key)
{
    QStringList parts = key.split(u'/');
    if (parts.size() == 3 && !parts[1].isEmpty() && std::ranges::all_of(parts[1], [](QChar c) { return c.isDigit(); }))
        parts[1] = QStringLiteral("#");
    return parts.join(u'/');
}

const TRule& RuleOf(const QString& key)
{
    const auto& rules = Rules();
    const QString pattern = Pattern(key);
    const auto rule = std::find_if(rules.begin(), rules.end(), [&](const TRule& r) { return pattern == r.Key; });
    if (rule == rules.end())
        throw std::logic_error("no rule for the setting " + key.toStdString());
    return *rule;
}

bool IsList(const QVariant& value)
{
    return value.metaType().id() == QMetaType::QStringList && value.toStringList().size() != 1;
}

// The value as the user wrote it, on one line and short.
QString Shown(const QVariant& value)
{
    const QString text = (IsList(value) ? value.toStringList().join(u", ") : value.toString()).simplified();
    return text.size() > ShownLength ? text.left(ShownLength - 1) + u'…' : text;
}

QString ShownDefault(const TRule& rule)
{
    if (rule.Kind == EKind::Switch)
        return rule.Default.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    const QString text = rule.Default.toString();
    return text.isEmpty() ? QCoreApplication::translate("brellion::Settings", "none") : text;
}

// Digits after an optional sign, however many.
bool IsWholeNumber(const QString& text)
{
    const QStringView digits = text.startsWith(u'-') || text.startsWith(u'+') ? QStringView(text).mid(1) : text;
    return !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); });
}

// The value as its rule takes it; otherwise none, with the line that says why in refused.
std::optional<QVariant> Take(const QString& key, const TRule& rule, const QVariant& value, QString& refused)
{
    const QString text = value.toString().trimmed();
    switch (rule.Kind) {
    case EKind::Switch:
        if (text.compare(u"true", Qt::CaseInsensitive) == 0 || text == u"1")
            return true;
        if (text.compare(u"false", Qt::CaseInsensitive) == 0 || text == u"0")
            return false;
        refused = QCoreApplication::translate("brellion::Settings", "Setting %1 = %2 is not true or false; using %3")
                      .arg(key, Shown(value), ShownDefault(rule));
        return std::nullopt;
    case EKind::Count: {
        bool number = false;
        const qint64 count = text.toLongLong(&number);
        if (number && count >= rule.Least && count <= rule.Most)
            return count;
        if (number || IsWholeNumber(text))
            refused =
                QCoreApplication::translate("brellion::Settings", "Setting %1 = %2 is out of range %3-%4; using %5")
                    .arg(key, Shown(value), QString::number(rule.Least), QString::number(rule.Most),
                         ShownDefault(rule));
        else
            refused =
                QCoreApplication::translate("brellion::Settings", "Setting %1 = %2 is not a whole number; using %3")
                    .arg(key, Shown(value), ShownDefault(rule));
        return std::nullopt;
    }
    case EKind::Text:
    case EKind::Command:
    case EKind::Connection:
        // A comma the settings file does not quote makes a list of the value.
        if (IsList(value)) {
            refused =
                QCoreApplication::translate("brellion::Settings",
                                            "Setting %1 is a list, not one text (a comma in it needs quotes); using %2")
                    .arg(key, ShownDefault(rule));
            return std::nullopt;
        }
        if (text.isEmpty())
            return std::nullopt;
        if (rule.Kind == EKind::Connection) {
            try {
                pg::CheckConnectionString(text.toStdString());
            } catch (const std::exception& error) {
                // The check's text never repeats the string, which may hold a password.
                refused = QCoreApplication::translate("brellion::Settings", "Setting %1 is refused: %2; using %3")
                              .arg(key, QString::fromStdString(error.what()), ShownDefault(rule));
                return std::nullopt;
            }
        }
        return rule.Kind == EKind::Command ? value.toString() : text;
    case EKind::List:
        return value.toStringList();
    case EKind::Bytes:
        return value.toByteArray();
    }
    return std::nullopt;
}

}  // namespace

QStringList CheckSettingValues(const std::vector<std::pair<QString, QVariant>>& values)
{
    QStringList problems;
    for (const auto& [key, value] : values) {
        QString refused;
        Take(key, RuleOf(key), value, refused);
        if (!refused.isEmpty())
            problems << refused;
    }
    return problems;
}

std::optional<QVariant> TSettingsReader::Set(const QString& key)
{
    const TRule& rule = RuleOf(key);
    const QVariant value = settings_.value(key);
    if (!value.isValid())
        return std::nullopt;
    QString refused;
    auto taken = Take(key, rule, value, refused);
    if (!refused.isEmpty() && !problems_.contains(refused))
        problems_ << refused;
    return taken;
}

QList<int> TSettingsReader::Numbered(const QString& group)
{
    QList<int> numbers;
    settings_.beginGroup(group);
    for (const QString& child : settings_.childGroups()) {
        bool number = false;
        const int n = child.toInt(&number);
        if (number && n > 0 && child == QString::number(n))
            numbers << n;
    }
    settings_.endGroup();
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

QVariant TSettingsReader::Value(const QString& key)
{
    return Set(key).value_or(RuleOf(key).Default);
}

}  // namespace brellion
