#pragma once

#include <QString>

namespace brellion {

// The folder the launcher, the menu and `make run` start the program in: $XDG_DATA_HOME/brellion,
// or ~/.local/share/brellion when that is unset or not absolute.
QString DataFolder();

// Whether the folder holds what a program keeps: a history, a device store, a names file, or the
// lock of a program running there now.
bool HoldsBrellionFiles(const QString& folder);

// The folder the command-line tools work on: the one named, else the current folder when it holds
// Brellion's files, else the data folder.
QString ToolFolder(const QString& named);

}  // namespace brellion
