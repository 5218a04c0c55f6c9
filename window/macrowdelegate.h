#pragma once

#include <QStyledItemDelegate>

namespace brellion {

// Draws an address row: the address in the row's own colour, which it keeps when selected so a
// recent change stays red on the highlight, then the device's name, muted, in a column of its own;
// a name the device gave itself is italic, and muted also in place of the address.
class TMACRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where names start, from the left of the row's text, in the list's font.
    static int NameColumn(const QFontMetrics& metrics);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace brellion
