#include "kindtext.h"

#include <QCoreApplication>
#include <array>

#include "qttext.h"

namespace brellion {
namespace {

constexpr const char* Context = "brellion::Kinds";

constexpr std::array<const char*, KindCount> KindTexts{
    QT_TRANSLATE_NOOP("brellion::Kinds", "unknown"),
    QT_TRANSLATE_NOOP("brellion::Kinds", "phone"),
    QT_TRANSLATE_NOOP("brellion::Kinds", "tablet"),
    QT_TRANSLATE_NOOP("brellion::Kinds", "computer"),
    QT_TRANSLATE_NOOP("brellion::Kinds", "laptop"),
    QT_TRANSLATE_NOOP("brellion::Kinds", "server"),
    QT_TRANSLATE_NOOP("brellion::Kinds", "printer"),
    QT_TRANSLATE_NOOP("brellion::Kinds", "TV"),
    QT_TRANSLATE_NOOP("brellion::Kinds", "media player"),
    QT_TRANSLATE_NOOP("brellion::Kinds", "speaker"),
    QT_TRANSLATE_NOOP("brellion::Kinds", "game console"),
    QT_TRANSLATE_NOOP("brellion::Kinds", "camera"),
    QT_TRANSLATE_NOOP("brellion::Kinds", "smart home device"),
    QT_TRANSLATE_NOOP("brellion::Kinds", "network device"),
    QT_TRANSLATE_NOOP("brellion::Kinds", "storage"),
    QT_TRANSLATE_NOOP("brellion::Kinds", "virtual machine"),
    QT_TRANSLATE_NOOP("brellion::Kinds", "wearable"),
};

// By rule signal, as ReasonLine has them.
constexpr std::array<const char*, RuleSignalCount> ReasonTexts{
    QT_TRANSLATE_NOOP("brellion::Kinds", "DHCP asks for options %1"),
    QT_TRANSLATE_NOOP("brellion::Kinds", "DHCP vendor class %1"),
    QT_TRANSLATE_NOOP("brellion::Kinds", "DHCP client identifier of the form %1"),
    QT_TRANSLATE_NOOP("brellion::Kinds", "DHCPv6 asks for options %1"),
    QT_TRANSLATE_NOOP("brellion::Kinds", "DHCPv6 vendor class %1"),
    QT_TRANSLATE_NOOP("brellion::Kinds", "announces %1"),
    QT_TRANSLATE_NOOP("brellion::Kinds", "announces %1"),
    QT_TRANSLATE_NOOP("brellion::Kinds", "UPnP server %1"),
    QT_TRANSLATE_NOOP("brellion::Kinds", "UPnP announces %1"),
    QT_TRANSLATE_NOOP("brellion::Kinds", "NetBIOS name suffix %1"),
    QT_TRANSLATE_NOOP("brellion::Kinds", "LLDP system name %1"),
    QT_TRANSLATE_NOOP("brellion::Kinds", "LLDP system description %1"),
    QT_TRANSLATE_NOOP("brellion::Kinds", "LLDP capabilities %1"),
    QT_TRANSLATE_NOOP("brellion::Kinds", "made by %1"),
    QT_TRANSLATE_NOOP("brellion::Kinds", "hardware address: %1"),
    QT_TRANSLATE_NOOP("brellion::Kinds", "IPv6 interface identifier: %1"),
    QT_TRANSLATE_NOOP("brellion::Kinds", "calls itself %1"),
};

QString Translated(const char* text)
{
    return QCoreApplication::translate(Context, text);
}

}  // namespace

QString KindText(EKind kind)
{
    return Translated(KindTexts.at(static_cast<std::size_t>(kind)));
}

QString AutomaticKindText(const TRecognition& recognised)
{
    if (recognised.Kind == EKind::Unknown)
        return QCoreApplication::translate(Context, "Automatic (not recognised)");
    return QCoreApplication::translate(Context, "Automatic (%1, %2 %)")
        .arg(KindText(recognised.Kind))
        .arg(recognised.Confidence);
}

QString KindWithSystem(const TRecognition& recognition)
{
    if (recognition.Kind == EKind::Unknown)
        return {};
    if (recognition.System.empty())
        return KindText(recognition.Kind);
    return QCoreApplication::translate(Context, "%1 (%2)")
        .arg(KindText(recognition.Kind), FromUTF8(recognition.System));
}

QString ReasonText(const TReason& reason)
{
    QStringList what;
    if (reason.Kind != EKind::Unknown)
        what << KindText(reason.Kind);
    if (!reason.System.empty())
        what << FromUTF8(reason.System);
    if (!reason.Model.empty())
        what << FromUTF8(reason.Model);
    const QString heard =
        reason.Signal < ReasonTexts.size() ? Translated(ReasonTexts[reason.Signal]) : QStringLiteral("%1");
    return heard.arg(FromUTF8(reason.Value)) + QStringLiteral(" \u2014 ") + what.join(QStringLiteral(", "));
}

}  // namespace brellion
