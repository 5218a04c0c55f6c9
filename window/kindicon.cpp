#include "kindicon.h"

#include <QString>
#include <array>

namespace brellion {
namespace {

constexpr std::array<const char*, KindCount> ThemeNames{
    "",
    "phone",
    "input-tablet",
    "computer",
    "computer-laptop",
    "network-server",
    "printer",
    "video-display",
    "multimedia-player",
    "audio-speakers",
    "input-gaming",
    "camera-web",
    "go-home",
    "network-wireless",
    "drive-harddisk",
    "computer-virtual",
    "wearable",
};

}  // namespace

QIcon KindIcon(EKind kind)
{
    if (kind == EKind::Unknown)
        return {};
    const auto name = KindName(kind);
    const QIcon own(
        QStringLiteral(":/brellion/kinds/%1.svg").arg(QLatin1String(name.data(), static_cast<qsizetype>(name.size()))));
    return QIcon::fromTheme(QString::fromLatin1(ThemeNames.at(static_cast<std::size_t>(kind))), own);
}

}  // namespace brellion
