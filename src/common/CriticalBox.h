#pragma once

#include <QString>

#include <functional>

// The engine's one way to show an error a user must see: a modal critical message box with
// one OK button when the engine runs with a real display, otherwise the title and the text as
// one line on standard error. Either way the caller goes on once the box is closed.
void showCriticalBox(const QString &title, const QString &text);

// True when a QApplication can be created in this environment without aborting: a display
// is named (DISPLAY or WAYLAND_DISPLAY) or QT_QPA_PLATFORM names a platform that needs none.
bool canCreateGuiApplication();

// True when the application object can show widgets on a real screen.
bool hasRealDisplay();

// Tests see every box (title, text) instead of it being shown or written; an empty function
// restores the normal behaviour.
using CriticalBoxObserver = std::function<void(const QString &title, const QString &text)>;
void setCriticalBoxObserverForTesting(CriticalBoxObserver observer);
