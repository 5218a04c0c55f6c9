// brellion --test-alert N: one alert through a channel, as the settings make it, with the server's answer.
#include <cstdio>

#include "commands.h"
#include "settingsreader.h"
#include "startsettings.h"
#include "testalert.h"

namespace brellion {

int TestAlertCommand(int number)
{
    TSettingsReader settings;
    const TAlertSettings alerts = ReadAlertSettings(settings);
    for (const QString& problem : settings.Problems())
        std::fprintf(stderr, "brellion: %s\n", problem.toLocal8Bit().constData());
    const TTestAlertOutcome outcome = SendTestAlert(alerts, number, settings.Value("site/name").toString());
    if (!outcome.Sent) {
        std::fprintf(stderr, "brellion: %s\n", outcome.Text.toLocal8Bit().constData());
        return 1;
    }
    std::printf("%s\n", qPrintable(outcome.Text));
    return outcome.Accepted ? 0 : 1;
}

}  // namespace brellion
