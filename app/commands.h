#pragma once

#include <QString>

namespace brellion {

// The command line's jobs, run in the data folder (the working folder) without a window. Each
// returns the program's exit status and reports on standard error.

// Writes the history with names and makers to file, CSV or JSON by its ending, or CSV to standard
// output for "-". Reads the folder's files only, so it runs beside a window.
int ExportCommand(const QString& file);
// Whether the file names an export: .csv or .json by its ending, or - for standard output; told
// on standard error when not.
bool IsExportName(const QString& file);

// Imports a names list: through the window when one keeps the folder, else into the names file
// under the folder's lock. A list with any bad line imports nothing.
int ImportNamesCommand(const QString& file);

// Lists every device of the history with its state decided now from the device store, as aligned
// text or as JSON. Reads the folder's files only, so it runs beside a window.
int DevicesCommand(bool json);
// `brellion --devices --site NAME` (or every site when site is empty): the devices the central store
// holds, read only, with a site column.
int CentralDevicesCommand(bool json, const QString& site);
// `brellion --export FILE --site NAME` (or every site when site is empty): the central store's
// (device, IP) pairs as the export writes them, with a site column.
int CentralExportCommand(const QString& file, const QString& site);

// Sends one alert through the alert channel of that number now and prints the server's answer:
// 0 when it accepted it.
int TestAlertCommand(int channel);

// Starts the window, or brings up the one that keeps the folder already. In the background the
// window stays hidden while the tray holds the program's icon.
int WindowCommand(bool background = false);

}  // namespace brellion
