/*
 * Starts from the struct's defaults and replaces a value only when its variable holds a usable
 * one: KESTRUNE_QE_DURATION=2.5 gives 2500 ms, while 0, a negative number or unparsable text keeps
 * 0.
 */
#include "QueryEngineSettings.h"

#include <QtGlobal>

QueryEngineSettings QueryEngineSettings::fromEnvironment()
{
    QueryEngineSettings settings;
    const QString host = qEnvironmentVariable("KESTRUNE_ENGINE_HOST");
    if (!host.isEmpty())
        settings.engineHost = host;
    bool ok = false;
    const uint port = qEnvironmentVariable("KESTRUNE_PORT").toUInt(&ok);
    // Port 0, values over 65535 and unparsable text leave 14532 in place.
    if (ok && port > 0 && port <= 0xFFFF)
        settings.enginePort = quint16(port);
    const double seconds = qEnvironmentVariable("KESTRUNE_QE_DURATION").toDouble(&ok);
    if (ok && seconds > 0)
        settings.durationMs = int(qMin(seconds * 1000.0, 1.0e9));
    settings.stopWhenAllStreamed = qEnvironmentVariable("KESTRUNE_QE_UNTIL_ALL_STREAMED") == QLatin1String("1");
    settings.feedServerProgram = qEnvironmentVariable("KESTRUNE_FEED_SERVER");
    return settings;
}
