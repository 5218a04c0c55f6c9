/*
 * Turns presence data into words, ranks and colours for the user, all in functions that keep no
 * state. StateWord, StateRank and StateColour each map a state by a switch, and a state that
 * matches no returning case falls to the last line as unknown. SeenAgo and AwayText cut a duration
 * down to one unit, so the texts stay short at the cost of precision.
 */
#include "presencetext.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>

namespace brellion {

// The context of the presence texts in the translations.
class TPresenceText final {
    Q_DECLARE_TR_FUNCTIONS(TPresenceText)
};

namespace {

QString Minutes(int minutes)
{
    if (minutes <= 0)
        return TPresenceText::tr("never");
    // The largest unit that divides evenly wins, so days must be tried before hours: 2880 gives 2
    // days, 120 gives 2 h, and 90 stays 90 min.
    if (minutes % 1440 == 0)
        return TPresenceText::tr("%n day(s)", nullptr, minutes / 1440);
    if (minutes % 60 == 0)
        return TPresenceText::tr("%n h", nullptr, minutes / 60);
    return TPresenceText::tr("%n min", nullptr, minutes);
}

}  // namespace

int StateRank(EPresenceState state)
{
    switch (state) {
    case EPresenceState::Here:
        return 0;
    case EPresenceState::Quiet:
        return 1;
    case EPresenceState::Gone:
        return 2;
    case EPresenceState::Unknown:
        break;
    }
    return 3;
}

QString StateWord(EPresenceState state)
{
    switch (state) {
    case EPresenceState::Here:
        return TPresenceText::tr("here");
    case EPresenceState::Quiet:
        return TPresenceText::tr("quiet");
    case EPresenceState::Gone:
        return TPresenceText::tr("gone");
    case EPresenceState::Unknown:
        break;
    }
    return TPresenceText::tr("unknown");
}

QColor StateColour(EPresenceState state)
{
    switch (state) {
    case EPresenceState::Here:
        return QColor(0x2e, 0x9e, 0x44);
    case EPresenceState::Quiet:
        return QColor(0xd8, 0x9b, 0x16);
    case EPresenceState::Gone:
        return QColor(0x8a, 0x8a, 0x8a);
    case EPresenceState::Unknown:
        break;
    }
    // An invalid colour stands for no mark; callers test isValid() before they draw it.
    return {};
}

QString SeenAgo(TUnixTime lastSeen, TUnixTime now)
{
    if (lastSeen <= 0)
        return TPresenceText::tr("never");
    // A time ahead of now, as when two clocks differ, counts as zero and reads "just now". The
    // divisions below round down, so 7199 seconds are still 1 h.
    const TUnixTime silent = std::max<TUnixTime>(0, now - lastSeen);
    if (silent < 60)
        return TPresenceText::tr("just now");
    if (silent < 3600)
        return TPresenceText::tr("%n min ago", nullptr, static_cast<int>(silent / 60));
    if (silent < 86400)
        return TPresenceText::tr("%n h ago", nullptr, static_cast<int>(silent / 3600));
    return TPresenceText::tr("%n day(s) ago", nullptr, static_cast<int>(silent / 86400));
}

QString LocalTimeText(TUnixTime time)
{
    if (time <= 0)
        return {};
    return QLocale().toString(QDateTime::fromSecsSinceEpoch(time).toLocalTime(), QLocale::ShortFormat);
}

QString AwayText(std::optional<int> minutes, int defaultMinutes)
{
    // A device's own 0 is a value and reads "never"; only an absent value falls back to the
    // default.
    if (minutes)
        return Minutes(*minutes);
    return TPresenceText::tr("default (%1)").arg(Minutes(defaultMinutes));
}

}  // namespace brellion
