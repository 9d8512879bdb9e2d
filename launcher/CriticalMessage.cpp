/*
 * Shows a critical message through one process-wide handler slot: when a handler is set,
 * showCriticalMessage passes the title and text to it instead of opening a QMessageBox.
 */
#include "CriticalMessage.h"

#include <QMessageBox>

#include <utility>

namespace {
CriticalMessageHandler &currentHandler()
{
    static CriticalMessageHandler handler;
    return handler;
}
} // namespace

void showCriticalMessage(const QString &title, const QString &text)
{
    if (const CriticalMessageHandler &handler = currentHandler()) {
        handler(title, text);
        return;
    }
    QMessageBox::critical(nullptr, title, text, QMessageBox::Ok);
}

CriticalMessageHandler setCriticalMessageHandler(CriticalMessageHandler handler)
{
    return std::exchange(currentHandler(), std::move(handler));
}
