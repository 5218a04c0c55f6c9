#pragma once

#include <QStringList>

#include "settingsdialog.h"

namespace brellion {

// The settings the Settings dialog shows, as the program reads them now.
TUserSettings ReadUserSettings();
// What the settings' rules and the parts' own checks refuse of them, a line each.
QStringList CheckUserSettings(const TUserSettings& settings);
// Writes them under the keys the program reads; an empty text drops its key, for its default.
// Starting at login is the autostart entry's, not a key, and is left to the caller.
void WriteUserSettings(const TUserSettings& settings);

}  // namespace brellion
