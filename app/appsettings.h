#pragma once

#include <QSettings>

namespace brellion {

// The user's settings of the program; only the start-up reads them and writes back what the user
// changes while it runs.
QSettings AppSettings();
// The same, for a write: a settings file not there yet is made the user's alone first, as Qt keeps
// the mode of the file it replaces.
QSettings SettingsToWrite();

}  // namespace brellion
