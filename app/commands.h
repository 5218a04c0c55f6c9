#pragma once

#include <QString>

namespace brellion {

// The command line's jobs, run without a window. Each returns the program's exit status and
// reports on standard error. Those on a history work in the folder EnterToolFolder made current.

// Makes the folder ToolFolder picks the current one, the data folder made when missing; false, told,
// when it cannot.
bool EnterToolFolder(const QString& named);
// Tells on standard error that the current folder holds no history, when it holds none: an empty
// result then says why.
void TellWithoutHistory();

// Writes the history with names and makers to file, CSV or JSON by its ending, or CSV to standard
// output for "-". Reads the folder's files only, so it runs beside a window.
int ExportCommand(const QString& file);
// Whether the file names an export: .csv or .json by its ending, or - for standard output; told
// on standard error when not.
bool IsExportName(const QString& file);

// Imports a names list: through the window when one keeps the folder, else into the names file
// under the folder's lock. A list with any bad line imports nothing.
// The file is named as given; path is its absolute name.
int ImportNamesCommand(const QString& file, const QString& path);

// Lists every device of the history as aligned text, fitted into 100 columns unless wide, or as JSON:
// the live table of the program keeping the folder when one answers, else the device store's with
// the states decided now. Reads the folder's files only, so it runs beside a window.
int DevicesCommand(bool json, bool wide);
// `brellion --signals MAC`: what the device said of what it is, as the device store keeps it, one
// "name value" line each, in the form a rules file takes. Reads the folder's files only.
int SignalsCommand(const QString& mac);
// `brellion --devices --site NAME` (or every site when site is empty): the devices the central store
// holds, read only, with a site column.
int CentralDevicesCommand(bool json, const QString& site);
// `brellion --export FILE --site NAME` (or every site when site is empty): the central store's
// (device, IP) pairs as the export writes them, with a site column.
int CentralExportCommand(const QString& file, const QString& site);

// Sends one alert through the alert channel of that number now and prints the server's answer:
// 0 when it accepted it.
int TestAlertCommand(int channel);
// `brellion --web-user NAME`: adds the web user or changes its password, read from the terminal
// without echo (or a line of standard input from a pipe), into the file of the setting web/users.
int WebUserCommand(const QString& name);
// `brellion --web-token NAME`: prints a new token for scripts once and stores only its hash.
int WebTokenCommand(const QString& name);

// Starts the window, or brings up the one that keeps the folder already. In the background the
// window stays hidden while the tray holds the program's icon.
int WindowCommand(bool background = false);

}  // namespace brellion
