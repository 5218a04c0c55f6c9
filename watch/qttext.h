#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace brellion {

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

// Device names and makers are UTF-8, unlike the history's texts.
inline QString FromUTF8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace brellion
