#include "common/CriticalBox.h"
#include "stream_source_engine/StreamSourceEngine.h"

#include <QApplication>
#include <QDebug>
#include <QDir>

#include <memory>

int main(int argc, char *argv[])
{
    // A GUI application object only where one can be created: a headless server has none,
    // and the engine's boxes then go to standard error.
    std::unique_ptr<QCoreApplication> app;
    if (canCreateGuiApplication())
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);

    qDebug() << "Stream Source Engine" << QDir::currentPath();

    auto engine = std::make_unique<StreamSourceEngine>();
    QObject::connect(engine.get(), &StreamSourceEngine::finished, app.get(), &QCoreApplication::quit);
    const int status = app->exec();
    engine.reset();
    app.reset();
    return status;
}
