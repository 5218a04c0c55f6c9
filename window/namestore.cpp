/*
 * Changes the names store in memory and on disk together, turning exceptions into texts for the
 * caller.
 */
#include "namestore.h"

#include <exception>

namespace brellion {

QString SaveDeviceName(TDeviceNames& names, std::string_view mac, TDeviceName device)
{
    const TDeviceName* found = names.Find(mac);
    // A copy, since Set may change the entry found points to; it is needed again if Save fails.
    const TDeviceName old = found != nullptr ? *found : TDeviceName();
    try {
        names.Set(mac, std::move(device));
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    try {
        names.Save();
    } catch (const std::exception& error) {
        names.Set(mac, old);
        return QString::fromLocal8Bit(error.what());
    }
    return {};
}

QStringList ImportNames(TDeviceNames& names, const std::filesystem::path& file)
{
    // Works on a copy, so a bad line or a failed save leaves names untouched; names takes the copy
    // over only after Save has succeeded.
    TDeviceNames changed = names;
    try {
        const std::vector<TImportProblem> problems = changed.ImportFile(file);
        if (!problems.empty()) {
            QStringList lines;
            for (const TImportProblem& problem : problems)
                lines << QString::fromUtf8(problem.Text());
            return lines;
        }
        changed.Save();
    } catch (const std::exception& error) {
        return {QString::fromLocal8Bit(error.what())};
    }
    names = std::move(changed);
    return {};
}

}  // namespace brellion
