#include "macrowdelegate.h"

#include <QApplication>
#include <QPainter>

#include "contrast.h"
#include "maclistmodel.h"
#include "shownname.h"

namespace brellion {
namespace {

// An address of 17 characters and a blank.
constexpr int NameColumnCharacters = 18;

// Taken from the widget because the row's option may carry a bold or italic font, and names would
// then start at a different place from row to row.
QFontMetrics ListMetrics(const QStyleOptionViewItem& option)
{
    return option.widget != nullptr ? option.widget->fontMetrics() : option.fontMetrics;
}

// The name shown in grey after the address: none when the row shows the name in its place.
QString NameAfterAddress(const QModelIndex& index)
{
    // The displayed text differs from the address just when the name has replaced it; drawing the
    // name again would show it twice.
    if (index.data() != index.data(TMACListModel::AddressRole))
        return {};
    return index.data(TMACListModel::NameRole).toString();
}

}  // namespace

int TMACRowDelegate::NameColumn(const QFontMetrics& metrics)
{
    // In a fixed font every character is as wide as the zero: at 8 pixels each, the names start
    // 152 pixels in.
    return metrics.horizontalAdvance(QString(NameColumnCharacters, u'0'));
}

void TMACRowDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    // The base class comes first, as it copies the model's font and foreground into the option.
    // The red is tested before the muted colour, so a recent row that shows a heard name stays
    // red.
    QStyledItemDelegate::initStyleOption(option, index);
    // A recent row stays red when selected, in a red that stands out from the highlight.
    if (index.data(Qt::ForegroundRole).isValid())
        option->palette.setColor(QPalette::HighlightedText, RecentRed(option->palette.color(QPalette::Highlight)));
    else if (index.data(TMACListModel::AutoNameRole).toBool() && index.data() != index.data(TMACListModel::AddressRole))
        option->palette.setColor(QPalette::Text, AutoNameColour(option->palette));
}

void TMACRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const QString name = NameAfterAddress(index);
    if (name.isEmpty())
        return;
    // The base paint worked on a copy of its own, so the option is filled again here to learn
    // where the style puts the text.
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QStyle* style = item.widget != nullptr ? item.widget->style() : QApplication::style();
    QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget);
    text.setLeft(text.left() + NameColumn(ListMetrics(item)) + style->pixelMetric(QStyle::PM_FocusFrameHMargin));
    if (text.width() <= 0)
        return;
    const bool selected = item.state.testFlag(QStyle::State_Selected);
    // Read from the option as passed in, not from item, whose highlighted text may have been
    // turned red: the name keeps a neutral colour on a recent row.
    QColor colour =
        selected ? option.palette.color(QPalette::HighlightedText) : option.palette.color(QPalette::PlaceholderText);
    if (selected)
        colour.setAlphaF(0.75f);
    // Starts from the list's font rather than the row's, so the name is not bold where the address
    // is.
    QFont font = option.font;
    font.setItalic(index.data(TMACListModel::AutoNameRole).toBool());
    painter->save();
    painter->setFont(font);
    painter->setPen(colour);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(font).elidedText(name, Qt::ElideRight, text.width()));
    painter->restore();
}

QSize TMACRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const QString name = NameAfterAddress(index);
    if (!name.isEmpty())
        size.setWidth(
            std::max(size.width(), NameColumn(ListMetrics(option)) + ListMetrics(option).horizontalAdvance(name) + 12));
    return size;
}

}  // namespace brellion
