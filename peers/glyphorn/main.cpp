#include "StopSignals.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QTextStream>

#include <memory>

// Glyphorn (stand-in): the demonstrator's visual engine is not part of this project. This
// program takes its place so that the launcher has something to start: it runs until it is
// ended (SIGINT or SIGTERM: exit status 0), and shows a small window only where a display
// or a Qt platform is available; on a headless machine it never touches the GUI.
int main(int argc, char *argv[])
{
    const bool canShowWindow = !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");

    std::unique_ptr<QCoreApplication> app;
    if (canShowWindow)
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);

    QTextStream out(stdout);
    StopSignals stopSignals;
    QObject::connect(&stopSignals, &StopSignals::stopSignalReceived, app.get(), [&out](int signalNumber) {
        out << "Glyphorn (stand-in): signal " << signalNumber << ", stopping" << Qt::endl;
        QCoreApplication::quit();
    });

    std::unique_ptr<QLabel> window;
    if (canShowWindow) {
        window = std::make_unique<QLabel>(QStringLiteral(
            "Glyphorn stand-in\n\nThe visual engine of the demonstrator is not part of this project.\n"
            "The stand-in query engine prints the live tuple view in its log."));
        window->setObjectName(QStringLiteral("glyphornStandIn"));
        window->setWindowTitle(QStringLiteral("Glyphorn (stand-in)"));
        window->setMargin(16);
        window->show();
        // Closing the window does not end the program: it runs until it is ended.
        static_cast<QApplication *>(app.get())->setQuitOnLastWindowClosed(false);
    }
    out << "Glyphorn (stand-in) running" << (canShowWindow ? " with a window" : " without a display") << Qt::endl;
    const int status = app->exec();
    out << "Glyphorn (stand-in) stopped" << Qt::endl;
    return status;
}
