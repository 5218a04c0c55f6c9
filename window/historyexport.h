#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "export.h"

namespace brellion {

enum class TExportFormat { CSV, JSON };

// By the file name's ending, ".csv" or ".json" letter case aside; nothing for any other.
std::optional<TExportFormat> ExportFormatOf(const QString& file);

// The export rows as a JSON array of objects with the CSV's columns as fields, known a boolean and
// first_seen null for a time that is no date.
QByteArray ExportJSON(const TMACList& history, const TDeviceNames& names, const TMakerLookup& maker);

// Replaces the file with the export in the format of its name's ending; a failure leaves the old
// file and raises.
void ExportHistory(const TMACList& history, const TDeviceNames& names, const TMakerLookup& maker,
                   const QString& file);

}  // namespace brellion
