#pragma once

#include <QString>
#include <QStringList>
#include <filesystem>
#include <string_view>

#include "devicenames.h"

namespace brellion {

// Sets the device's entry and saves the store; on any failure the entry is as it was and the
// error's text is returned, else nothing.
QString SaveDeviceName(TDeviceNames& names, std::string_view mac, TDeviceName device);

// Imports a names list into the store and saves it, all or nothing: empty when it was taken, else
// every bad line ("line N: reason") or the error that stopped it.
QStringList ImportNames(TDeviceNames& names, const std::filesystem::path& file);

// A device's name as shown; names are UTF-8, unlike the history's texts.
inline QString FromUTF8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace brellion
