// Opens the launcher window in the current directory, as kestrune_launcher would, waits
// until it has been laid out and painted, and saves a picture of it to the file named by
// the first argument. scripts/screenshot runs it under a virtual X server.
#include "MainWin.h"

#include <QApplication>
#include <QPixmap>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: launcher_screenshot <output.png>\n");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);

    MainWin window;
    window.show();

    int status = 1;
    // A short delay lets the window manager-less X server map and paint the window first.
    QTimer::singleShot(800, &window, [&] {
        status = window.grab().save(output, "PNG") ? 0 : 1;
        if (status != 0)
            std::fprintf(stderr, "cannot write %s\n", argv[1]);
        app.quit();
    });
    app.exec();
    return status;
}
