#pragma once

#include <QString>

#include <functional>

// The launcher's one way to show an error a user must see: a modal critical message box with
// no parent window, the title, the text and a single OK button. It returns once the box is
// closed.
void showCriticalMessage(const QString &title, const QString &text);

// Replaces what showCriticalMessage does, so that tests can see every (title, text) without a
// person clicking OK. An empty handler restores the message box. Returns the previous handler.
using CriticalMessageHandler = std::function<void(const QString &title, const QString &text)>;
CriticalMessageHandler setCriticalMessageHandler(CriticalMessageHandler handler);
