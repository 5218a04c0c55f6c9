#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <utility>
#include <vector>

#include "appsettings.h"

namespace brellion {

// Each value by its key's rule, as a read would take it: a line for each one refused.
QStringList CheckSettingValues(const std::vector<std::pair<QString, QVariant>>& values);

// Reads the user's settings, each by its key's rule in one table: a value of the wrong type or out
// of its range keeps the key's default and is named once among the problems.
class TSettingsReader final {
public:
    // The value when the key is set and its rule takes it; none when unset, empty or refused.
    std::optional<QVariant> Set(const QString& key);
    // The value, else the key's default.
    QVariant Value(const QString& key);
    // The numbers N of the groups group/N/..., in order.
    QList<int> Numbered(const QString& group);
    // A line for each refused value, as the window's status line and standard error tell it.
    const QStringList& Problems() const { return problems_; }

private:
    QSettings settings_ = AppSettings();
    QStringList problems_;
};

}  // namespace brellion
