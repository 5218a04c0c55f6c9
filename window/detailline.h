#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "ipentry.h"

namespace brellion {

// A line of the IP list: the IP as held, blanks included, one blank, then the date-time text.
QString DetailLine(const TIPEntry& entry);

// Texts of the history are single bytes; Latin-1 shows each byte as one character, and turns
// each character typed back into the byte it shows.
inline QString FromShortText(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string ToShortText(const QString& text)
{
    return text.toLatin1().toStdString();
}

}  // namespace brellion
