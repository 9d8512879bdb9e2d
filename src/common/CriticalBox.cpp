/*
 * Reports errors a user must see. showCriticalBox sends each one to a test observer if one is set,
 * otherwise to a modal box when hasRealDisplay allows it, otherwise to one line on standard error.
 * canCreateGuiApplication judges only the environment variables, while hasRealDisplay asks the
 * running application.
 */
#include "CriticalBox.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>

namespace {

CriticalBoxObserver &observer()
{
    static CriticalBoxObserver instance;
    return instance;
}

} // namespace

bool canCreateGuiApplication()
{
    // For example, "offscreen" always passes, "xcb" needs DISPLAY, and an unset platform accepts
    // either display variable.
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (platform.startsWith(QLatin1String("offscreen")) || platform.startsWith(QLatin1String("minimal")))
        return true;
    if (platform.startsWith(QLatin1String("wayland")))
        return !qEnvironmentVariable("WAYLAND_DISPLAY").isEmpty();
    if (platform.startsWith(QLatin1String("xcb")))
        return !qEnvironmentVariable("DISPLAY").isEmpty();
    return !qEnvironmentVariable("DISPLAY").isEmpty() || !qEnvironmentVariable("WAYLAND_DISPLAY").isEmpty();
}

bool hasRealDisplay()
{
    // A QCoreApplication that is not a QApplication cannot show widgets.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void showCriticalBox(const QString &title, const QString &text)
{
    // A non-empty observer takes precedence over any display.
    if (observer()) {
        observer()(title, text);
        return;
    }
    if (hasRealDisplay()) {
        QMessageBox::critical(nullptr, title, text, QMessageBox::Ok);
        return;
    }
    // Nobody could close a box here: one line on standard error instead.
    QString oneLine = title + QLatin1String(": ") + text;
    // A CR LF pair is replaced first so that it becomes one space rather than two.
    oneLine.replace(QLatin1String("\r\n"), QLatin1String(" "));
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    oneLine.replace(QLatin1Char('\r'), QLatin1Char(' '));
    const QByteArray bytes = oneLine.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

void setCriticalBoxObserverForTesting(CriticalBoxObserver newObserver)
{
    observer() = std::move(newObserver);
}
