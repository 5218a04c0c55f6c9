#pragma once

class QCoreApplication;

namespace brellion {

// Loads the program's own translation and Qt's for the user's language, before any window.
void InstallTranslations(QCoreApplication& application);

}  // namespace brellion
