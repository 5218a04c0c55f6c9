#include "testalert.h"

#include <QCoreApplication>
#include <QDateTime>
#include <algorithm>
#include <future>
#include <map>

#include "alertrequest.h"
#include "alertservice.h"
#include "historyerror.h"

namespace brellion {

TTestAlertOutcome SendTestAlert(const TAlertSettings& alerts, int number, const QString& site)
{
    TTestAlertOutcome outcome;
    const auto found =
        std::ranges::find_if(alerts.Channels, [&](const TAlertChannelSettings& c) { return c.Number == number; });
    if (found == alerts.Channels.end()) {
        outcome.Text = QCoreApplication::translate("brellion::CommandLine", "alerts/%1/url is not set").arg(number);
        return outcome;
    }
    TAlertChannelPlan plan;
    try {
        std::map<int, TAlertSecrets> secrets;
        if (!alerts.Credentials.isEmpty())
            secrets = ReadAlertCredentials(alerts.Credentials.toStdString());
        plan = PlanAlertChannel(*found, secrets);
    } catch (const THistoryError& error) {
        outcome.Text = QString::fromLocal8Bit(error.what());
        return outcome;
    }
    TAlert alert;
    alert.Title = QCoreApplication::translate("brellion::CommandLine", "Brellion test alert").toStdString();
    alert.Text = QCoreApplication::translate("brellion::CommandLine", "Alerts of %1 reach this channel.")
                     .arg(site)
                     .toStdString();
    alert.Tags = {"test"};
    alert.Json =
        R"({"kind":"test","time":")" + QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString() + R"("})";
    alert.Id = "test-" + std::to_string(QDateTime::currentMSecsSinceEpoch());
    std::promise<TAlertAnswer> promise;
    TAlertSender sender;
    sender.Send(AlertRequest(plan.Target, plan.Secrets, alert, alerts.Authority.toStdString()),
                [&](const TAlertAnswer& answer) { promise.set_value(answer); });
    const TAlertAnswer answer = promise.get_future().get();
    outcome.Sent = true;
    outcome.Accepted = answer.Accepted;
    const QString said = QString::fromStdString(answer.Text);
    outcome.Text =
        answer.Accepted
            ? QCoreApplication::translate("brellion::CommandLine", "Accepted (%1): %2").arg(answer.Code).arg(said)
            : QCoreApplication::translate("brellion::CommandLine", "Refused (%1): %2").arg(answer.Code).arg(said);
    return outcome;
}

}  // namespace brellion
