#include "headerstate.h"

#include <QDataStream>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QIODevice>
#include <cmath>

namespace brellion {

namespace {

// Tells this state apart from a bare QHeaderView state, which begins with QHeaderView's own marker.
constexpr quint32 Marker = 0x42524831;  // "BRH1"

double FontWidth(const QHeaderView& header)
{
    return QFontMetricsF(header.font()).averageCharWidth();
}

}  // namespace

QByteArray SaveHeaderState(const QHeaderView& header)
{
    QByteArray state;
    QDataStream out(&state, QIODevice::WriteOnly);
    out << Marker << FontWidth(header) << header.saveState();
    return state;
}

bool RestoreHeaderState(QHeaderView& header, const QByteArray& state)
{
    QDataStream in(state);
    quint32 marker = 0;
    double fontWidth = 0;
    QByteArray saved;
    in >> marker;
    if (marker != Marker)
        return header.restoreState(state);
    in >> fontWidth >> saved;
    if (in.status() != QDataStream::Ok || !header.restoreState(saved))
        return false;
    const double scale = fontWidth > 0 ? FontWidth(header) / fontWidth : 1.0;
    if (std::abs(scale - 1.0) > 0.01)
        for (int section = 0; section < header.count(); ++section)
            if (!header.isSectionHidden(section))
                header.resizeSection(section, static_cast<int>(std::lround(header.sectionSize(section) * scale)));
    return true;
}

}  // namespace brellion
