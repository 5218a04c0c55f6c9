/*
 * Chooses which name a device is shown by and makes the texts and colour that tell where it came
 * from. ShownName tries the user's names, then the heard ones; the heard entry it returns can go
 * on to HeardNameTip, which words its source and time.
 */
#include "shownname.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>

#include "contrast.h"
#include "qttext.h"

namespace brellion {

// The context of these texts in the translations.
class TShownNameText final {
    Q_DECLARE_TR_FUNCTIONS(TShownNameText)
};

// Either store may be null and is then passed over. Heard is the pointer that Best returned, not a
// copy, so it must not be used after the entry it points to is gone.
TShownName ShownName(const TDeviceNames* names, const TAutoNames* autoNames, std::uint64_t mac)
{
    // An entry with an empty name counts as no name, so the heard one can still show.
    if (names != nullptr)
        if (const TDeviceName* device = names->Find(mac); device != nullptr && !device->Name.empty())
            return {FromUTF8(device->Name), nullptr};
    if (autoNames != nullptr)
        if (const THeardName* heard = autoNames->Best(mac); heard != nullptr)
            return {FromUTF8(heard->Name), heard};
    return {};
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
    // Both days are taken in local time: a name heard at 23:50 gets its date too when told at
    // 00:10.
    const QString when = at.date() == QDateTime::fromSecsSinceEpoch(now).toLocalTime().date()
                             ? locale.toString(at.time(), QLocale::ShortFormat)
                             : locale.toString(at, QLocale::ShortFormat);
    // One arg call fills all three places at once, so a heard name that itself contains "%2" is
    // left as it is.
    return TShownNameText::tr("%1, from %2, heard %3").arg(FromUTF8(heard.Name), NameSourceName(heard.Source), when);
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
