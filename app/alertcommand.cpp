// brellion --test-alert N: one alert through a channel, as the settings make it, with the server's answer.
#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>
#include <future>

#include "alertrequest.h"
#include "alertservice.h"
#include "commands.h"
#include "historyerror.h"
#include "settingsreader.h"
#include "startsettings.h"

namespace brellion {

namespace {

void Say(const QString& text)
{
    std::fprintf(stderr, "brellion: %s\n", text.toLocal8Bit().constData());
}

}  // namespace

int TestAlertCommand(int number)
{
    TSettingsReader settings;
    const TAlertSettings alerts = ReadAlertSettings(settings);
    for (const QString& problem : settings.Problems())
        Say(problem);
    const auto found =
        std::ranges::find_if(alerts.Channels, [&](const TAlertChannelSettings& c) { return c.Number == number; });
    if (found == alerts.Channels.end()) {
        Say(QCoreApplication::translate("brellion::CommandLine", "alerts/%1/url is not set").arg(number));
        return 1;
    }
    TAlertChannelPlan plan;
    try {
        std::map<int, TAlertSecrets> secrets;
        if (!alerts.Credentials.isEmpty())
            secrets = ReadAlertCredentials(alerts.Credentials.toStdString());
        plan = PlanAlertChannel(*found, secrets);
    } catch (const THistoryError& error) {
        Say(QString::fromLocal8Bit(error.what()));
        return 1;
    }
    TAlert alert;
    alert.Title = QCoreApplication::translate("brellion::CommandLine", "Brellion test alert").toStdString();
    alert.Text = QCoreApplication::translate("brellion::CommandLine", "Alerts of %1 reach this channel.")
                     .arg(settings.Value("site/name").toString())
                     .toStdString();
    alert.Tags = {"test"};
    alert.Json =
        R"({"kind":"test","time":")" + QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString() + R"("})";
    alert.Id = "test-" + std::to_string(QDateTime::currentMSecsSinceEpoch());
    std::promise<TAlertAnswer> promise;
    {
        TAlertSender sender;
        sender.Send(AlertRequest(plan.Target, plan.Secrets, alert, alerts.Authority.toStdString()),
                    [&](const TAlertAnswer& answer) { promise.set_value(answer); });
        const TAlertAnswer answer = promise.get_future().get();
        const QString said = QString::fromStdString(answer.Text);
        if (answer.Accepted) {
            std::printf("%s\n", qPrintable(QCoreApplication::translate("brellion::CommandLine", "Accepted (%1): %2")
                                               .arg(answer.Code)
                                               .arg(said)));
            return 0;
        }
        std::printf(
            "%s\n",
            qPrintable(
                QCoreApplication::translate("brellion::CommandLine", "Refused (%1): %2").arg(answer.Code).arg(said)));
    }
    return 1;
}

}  // namespace brellion
