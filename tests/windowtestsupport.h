#pragma once

#include <QString>
#include <fstream>
#include <string>

#include "testkit.h"

namespace brellion {

// How long a window test waits for a check, whose script may be slow on a busy machine.
inline constexpr int CheckWait = 10000;

inline void WriteText(const QString& name, const std::string& text)
{
    std::ofstream(name.toStdString(), std::ios::binary) << text;
}

// A listing row with its line end.
inline std::string Row(const std::string& ip, const std::string& mac)
{
    return ListingRow(ip, mac) + "\n";
}

}  // namespace brellion
