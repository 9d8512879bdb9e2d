/*
 * Shows the launcher window and returns the event loop's exit code.
 */
#include "MainWin.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    int result = 0;
    {
        // The window sits in its own block so that it is destroyed while the QApplication still
        // exists.
        MainWin window;
        window.show();
        result = app.exec();
    }
    return result;
}
