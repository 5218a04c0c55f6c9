#include "plaintip.h"

#include <QTextDocument>

namespace brellion {

QString PlainTip(const QString& text)
{
    return text.isEmpty() ? text : Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

QVariant PlainTip(const QVariant& text)
{
    return text.isValid() ? QVariant(PlainTip(text.toString())) : text;
}

}  // namespace brellion
