#pragma once

#include <QString>
#include <QVariant>

namespace brellion {

// A tooltip as the text it is: Qt reads a tooltip that looks like markup as rich text, and the
// tooltips hold names heard, answers, notes, router text and rows of the central store.
QString PlainTip(const QString& text);
// The same for a model's tooltip role; none stays none.
QVariant PlainTip(const QVariant& text);

}  // namespace brellion
