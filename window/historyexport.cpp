/*
 * Turns the address history into CSV or JSON and puts the result in place of the chosen file. The
 * ending of the file's name picks the format before a file is touched, and both formats take names
 * and makers from the same two arguments. CSV is written piece by piece into the replacement,
 * while JSON is built whole in memory first.
 */
#include "historyexport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QSaveFile>
#include <stdexcept>

#include "atomicfile.h"
#include "namestore.h"

namespace brellion {

std::optional<TExportFormat> ExportFormatOf(const QString& file)
{
    if (file.endsWith(u".csv", Qt::CaseInsensitive))
        return TExportFormat::CSV;
    if (file.endsWith(u".json", Qt::CaseInsensitive))
        return TExportFormat::JSON;
    return std::nullopt;
}

QByteArray ExportJSON(const TMACList& history, const TDeviceNames& names, const TMakerLookup& maker)
{
    QJsonArray rows;
    std::string firstSeen;
    ForEachExportRow(history, names, maker, [&](const TExportRow& row) {
        // The buffer serves all the rows and AppendISODateTime adds to it: without the clear a row
        // would carry the earlier rows' times.
        firstSeen.clear();
        AppendISODateTime(firstSeen, row.FirstSeen);
        rows.append(QJsonObject{
            {QStringLiteral("mac"), QString::fromLatin1(row.MAC.data(), static_cast<qsizetype>(row.MAC.size()))},
            {QStringLiteral("maker"), FromUTF8(row.Maker)},
            {QStringLiteral("name"), FromUTF8(row.Name)},
            {QStringLiteral("known"), row.Known},
            {QStringLiteral("ip"), QString::fromLatin1(row.IP.data(), static_cast<qsizetype>(row.IP.size()))},
            {QStringLiteral("first_seen"),
             firstSeen.empty() ? QJsonValue(QJsonValue::Null) : QJsonValue(QString::fromLatin1(firstSeen))},
        });
    });
    return QJsonDocument(rows).toJson(QJsonDocument::Indented);
}

void ExportHistory(const TMACList& history, const TDeviceNames& names, const TMakerLookup& maker,
                   const QString& file)
{
    const auto format = ExportFormatOf(file);
    if (!format)
        throw std::runtime_error("The export file's name must end in .csv or .json: " + file.toStdString());
    if (*format == TExportFormat::CSV) {
        ReplaceFile(QFile::encodeName(file).toStdString(), [&](TPosixFile& out) {
            ExportCSV(history, names, maker, [&](std::string_view bytes) { out.WriteAll(bytes); });
        });
        return;
    }
    QSaveFile out(file);
    // Each step runs only if the one before succeeded. QSaveFile writes to a temporary file and
    // commit puts it over the old one, so a failed write leaves the old file.
    if (!out.open(QIODevice::WriteOnly) || out.write(ExportJSON(history, names, maker)) < 0 || !out.commit())
        throw std::runtime_error(file.toStdString() + ": " + out.errorString().toStdString());
}

}  // namespace brellion
