#include "FeedServer.h"
#include "StopSignals.h"

#include <QCoreApplication>
#include <QTextStream>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

// kestrune_feed_server: serves the demo's web feeds on 127.0.0.1.
//   KESTRUNE_FEED_PORT   port (default 14533; 0 picks a free one, printed at start)
//   KESTRUNE_7Z          the archiver that packs the compressed feed (default 7z)
// With --stop-with-parent it ends when the process that started it ends, however that ends.
int main(int argc, char *argv[])
{
    constexpr quint16 defaultPort = 14533;
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    if (app.arguments().contains(QStringLiteral("--stop-with-parent"))) {
#ifdef Q_OS_LINUX
        const pid_t parent = getppid();
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            return 0; // the parent is already gone
#endif
    }

    quint16 port = defaultPort;
    const QString portText = qEnvironmentVariable("KESTRUNE_FEED_PORT");
    if (!portText.isEmpty()) {
        bool ok = false;
        const uint value = portText.toUInt(&ok);
        if (!ok || value > 0xFFFF) {
            err << "KESTRUNE_FEED_PORT is not a port number: " << portText << Qt::endl;
            return 1;
        }
        port = quint16(value);
    }
    QString archiver = qEnvironmentVariable("KESTRUNE_7Z");
    if (archiver.isEmpty())
        archiver = QStringLiteral("7z");

    StopSignals stopSignals;
    QObject::connect(&stopSignals, &StopSignals::stopSignalReceived, &app, [&out](int signalNumber) {
        out << "signal " << signalNumber << ": stopping" << Qt::endl;
        QCoreApplication::quit();
    });

    FeedServer server(archiver);
    QString error;
    if (!server.listen(port, &error)) {
        err << "kestrune_feed_server: cannot listen on 127.0.0.1:" << port << ": " << error << Qt::endl;
        return 1;
    }
    out << "kestrune_feed_server listening on http://127.0.0.1:" << server.port()
        << "/ (earthquakes.xml, traffic.xml.gz)" << Qt::endl;
    const int status = app.exec();
    out << "kestrune_feed_server stopped" << Qt::endl;
    return status;
}
