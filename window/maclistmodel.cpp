#include "maclistmodel.h"

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QRegularExpression>
#include <algorithm>
#include <ctime>

#include "contrast.h"
#include "datetime.h"
#include "detailline.h"
#include "kindtext.h"
#include "macaddress.h"
#include "plaintip.h"
#include "presencetext.h"
#include "qttext.h"
#include "rowstyle.h"
#include "virtualprefixes.h"

namespace brellion {
namespace {

// What bold and red show, in words: how many IPs the address had, and how long ago it changed.
QString RowDescription(const TIPList& ips, double now)
{
    const auto count = static_cast<int>(ips.Count());
    const QString text = TMACListModel::tr("%n IP(s)", nullptr, count);
    if (!RowStyle(ips, now).Red)
        return text;
    const auto minutes = static_cast<int>(std::max(0.0, now - ips.LastTime()) * 24 * 60);
    if (minutes < 1)
        return TMACListModel::tr("%1, changed just now").arg(text);
    if (minutes < 60)
        return TMACListModel::tr("%1, changed %n minute(s) ago", nullptr, minutes).arg(text);
    return TMACListModel::tr("%1, changed %n hour(s) ago", nullptr, minutes / 60).arg(text);
}

}  // namespace

QString HardwareDigits(const QString& text)
{
    // Dashes, colons or none between the pairs, in either letter case; a lone digit would match nearly all.
    static const QRegularExpression Form(QStringLiteral("^[0-9A-Fa-f]+([-:][0-9A-Fa-f]*)*$"));
    if (!Form.match(text).hasMatch())
        return {};
    QString digits = text.toLower();
    digits.remove(u'-');
    digits.remove(u':');
    return digits.size() >= 2 ? digits : QString();
}

QString TMACListModel::StateText(const TMACItem& item) const
{
    const std::optional<std::uint64_t> mac = ParseMAC(item.MAC().View());
    if (presence_ == nullptr || !mac)
        return {};
    // Nothing to say of a device not seen since the store began.
    const TUnixTime seen = presence_->LastSeen(*mac);
    if (seen <= 0)
        return {};
    const EPresenceState state = presence_->State(*mac);
    return tr("%1, last seen %2").arg(StateWord(state), SeenAgo(seen, static_cast<TUnixTime>(std::time(nullptr))));
}

TShownName TMACListModel::Name(const TMACItem& item) const
{
    // An address that does not parse gets the empty name, so such a row can only show its address.
    const std::optional<std::uint64_t> mac = ParseMAC(item.MAC().View());
    return mac ? ShownName(names_, autoNames_, *mac) : TShownName();
}

void TMACListModel::Refill(const TMACList& macList, std::string_view filter, const QString& nameFilter)
{
    const QString digits = HardwareDigits(nameFilter);
    const auto nameMatches = [&](const TMACItem& item) {
        if (nameFilter.isEmpty())
            return false;
        if (!digits.isEmpty() && HardwareDigits(FromShortText(item.MAC().View())).contains(digits))
            return true;
        if (Name(item).Text.contains(nameFilter, Qt::CaseInsensitive))
            return true;
        const std::string maker = makers_ != nullptr ? makers_->Lookup(item.MAC().View()) : std::string();
        return !maker.empty() && FromUTF8(maker).contains(nameFilter, Qt::CaseInsensitive);
    };
    beginResetModel();
    rows_.clear();
    for (std::size_t i = 0; i < macList.Count(); ++i)
        if ((filter.empty() && nameFilter.isEmpty()) || (!filter.empty() && macList[i].IPs.ContainsIP(filter)) ||
            nameMatches(macList[i]))
            rows_.push_back(&macList[i]);
    endResetModel();
}

const TDeviceName* TMACListModel::Device(int row) const
{
    return names_ != nullptr ? names_->Find(Item(row).MAC().View()) : nullptr;
}

void TMACListModel::SetShowNames(bool show)
{
    if (show == showNames_)
        return;
    // With no rows there is no first or last index to announce.
    showNames_ = show;
    if (!rows_.empty())
        emit dataChanged(index(0), index(rowCount() - 1), {Qt::DisplayRole, Qt::ToolTipRole});
}

int TMACListModel::RowOf(const TMACItem* item) const
{
    // Compares pointers, not addresses, so it finds the very item the history holds. An item the
    // filter left out gives -1, as does null.
    const auto found = std::find(rows_.begin(), rows_.end(), item);
    return item == nullptr || found == rows_.end() ? -1 : static_cast<int>(found - rows_.begin());
}

int TMACListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a row has no children, so a valid parent has none to count.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant TMACListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TMACItem& item = Item(index.row());
    switch (role) {
    case Qt::DisplayRole:
        if (TShownName name = Name(item); showNames_ && !name.Text.isEmpty())
            return name.Text;
        return FromShortText(item.MAC().View());
    case AddressRole:
        return FromShortText(item.MAC().View());
    // The style is decided whenever the row is painted, so a row loses its red at the first
    // repaint after its last change turned a day old.
    case Qt::FontRole: {
        const bool bold = RowStyle(item.IPs, Now()).Bold;
        const bool italic = showNames_ && Name(item).Heard != nullptr;
        if (!bold && !italic)
            return {};
        QFont font;
        font.setBold(bold);
        font.setItalic(italic);
        return font;
    }
    case Qt::ForegroundRole:
        return RowStyle(item.IPs, Now()).Red ? QVariant(RecentRed(QGuiApplication::palette().color(QPalette::Base)))
                                             : QVariant();
    case Qt::AccessibleDescriptionRole: {
        const QString state = StateText(item);
        return state.isEmpty() ? RowDescription(item.IPs, Now())
                               : RowDescription(item.IPs, Now()) + QStringLiteral(", ") + state;
    }
    case NameRole:
        return Name(item).Text;
    case AutoNameRole:
        return Name(item).Heard != nullptr;
    case Qt::ToolTipRole: {
        const std::optional<std::uint64_t> mac = ParseMAC(item.MAC().View());
        const std::string maker = makers_ != nullptr ? makers_->Lookup(item.MAC().View()) : std::string();
        const TShownName name = Name(item);
        QStringList lines;
        // The address is not in sight while the name takes its place.
        if (showNames_ && !name.Text.isEmpty())
            lines << FromShortText(item.MAC().View());
        if (mac && IsPrivateAddress(*mac))
            lines << PrivateAddressTip();
        else if (!maker.empty())
            lines << FromUTF8(maker);
        if (mac && recognition_)
            if (const QString kind = KindWithSystem(recognition_(*mac)); !kind.isEmpty())
                lines << tr("Kind: %1").arg(kind);
        if (name.Heard != nullptr)
            lines << HeardNameTip(*name.Heard, static_cast<TUnixTime>(std::time(nullptr)));
        else if (!name.Text.isEmpty())
            lines << tr("Name: %1").arg(name.Text);
        if (const TDeviceName* device = Device(index.row()); device != nullptr && !device->Note.empty())
            lines << tr("Note: %1").arg(FromUTF8(device->Note));
        if (const QString state = StateText(item); !state.isEmpty())
            lines << state;
        return lines.isEmpty() ? QVariant() : QVariant(PlainTip(lines.join(u'\n')));
    }
    default:
        return {};
    }
}

}  // namespace brellion
