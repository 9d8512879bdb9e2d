/*
 * Reads each override from the environment on every call and falls back to the defaults in
 * EngineSettings.h.
 */
#include "EngineSettings.h"

#include <QtGlobal>

namespace EngineSettings {

quint16 port()
{
    bool ok = false;
    const int value = qEnvironmentVariable("KESTRUNE_PORT").toInt(&ok);
    // A value that is not a number, or is outside 0 to 65535 (for example "70000"), gives 14532; 0
    // is accepted.
    if (!ok || value < 0 || value > 65535)
        return defaultPort;
    return static_cast<quint16>(value);
}

QHostAddress listenAddress()
{
    const QString text = qEnvironmentVariable("KESTRUNE_LISTEN_ADDRESS");
    QHostAddress address;
    // Text that is empty or cannot be parsed as an address gives 127.0.0.1.
    if (text.isEmpty() || !address.setAddress(text))
        return QHostAddress(QString::fromLatin1(defaultListenAddress));
    return address;
}

QString archiverProgram()
{
    const QString program = qEnvironmentVariable("KESTRUNE_7Z");
    return program.isEmpty() ? QString::fromLatin1(defaultArchiver) : program;
}

} // namespace EngineSettings
