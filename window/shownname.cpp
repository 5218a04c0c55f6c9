#include "shownname.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>

#include "chosenname.h"
#include "contrast.h"
#include "outsidetext.h"
#include "qttext.h"

namespace brellion {

// The context of these texts in the translations.
class TShownNameText final {
    Q_DECLARE_TR_FUNCTIONS(TShownNameText)
};

TShownName ShownName(const TDeviceNames* names, const TAutoNames* autoNames, std::uint64_t mac)
{
    const TChosenName chosen = ChosenName(names, autoNames, mac);
    return {FromUTF8(chosen.Name), chosen.Heard};
}

QString NameSourceName(ENameSource source)
{
    switch (source) {
    case ENameSource::DHCP:
        return QStringLiteral("DHCP");
    case ENameSource::MDNS:
        return QStringLiteral("mDNS");
    case ENameSource::NetBIOS:
        return QStringLiteral("NetBIOS");
    case ENameSource::DNS:
        break;
    }
    return QStringLiteral("DNS");
}

QString HeardNameTip(const THeardName& heard, TUnixTime now)
{
    const QDateTime at = QDateTime::fromSecsSinceEpoch(heard.HeardAt).toLocalTime();
    const QLocale locale;
    const QString when = at.date() == QDateTime::fromSecsSinceEpoch(now).toLocalTime().date()
                             ? locale.toString(at.time(), QLocale::ShortFormat)
                             : locale.toString(at, QLocale::ShortFormat);
    return TShownNameText::tr("%1, from %2, heard %3")
        .arg(MarkedName(FromUTF8(heard.Name)), NameSourceName(heard.Source), when);
}

QString MarkedName(const QString& name)
{
    return MixesScripts(name.toStdString()) ? TShownNameText::tr("%1 ⚠ mixed scripts").arg(name) : name;
}

QColor AutoNameColour(const QPalette& palette)
{
    return MutedText(palette.color(QPalette::PlaceholderText), palette.color(QPalette::Text),
                     palette.color(QPalette::Base));
}

QString PrivateAddressText()
{
    return TShownNameText::tr("private address");
}

QString PrivateAddressTip()
{
    return TShownNameText::tr("A private (random) address the device chose for this network");
}

}  // namespace brellion
