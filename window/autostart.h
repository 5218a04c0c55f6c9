#pragma once

#include <QString>

namespace brellion {

// The desktop entry that starts the program at login: $XDG_CONFIG_HOME/autostart, where an
// unset, empty or relative XDG_CONFIG_HOME means ~/.config.
QString AutostartFile();

// What the entry runs: the launcher beside the program when it is installed there, else the program.
QString AutostartProgram();

// The desktop entry that runs program with --background at login; raises for a program whose
// path holds a control character, which no entry can hold.
QString AutostartEntry(const QString& program);

bool StartsAtLogin();
// Writes the entry or removes it; raises the reason when that failed, leaving things as they were.
void SetStartAtLogin(bool start);

}  // namespace brellion
