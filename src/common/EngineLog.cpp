/*
 * Sends all engine output through write. write hands the text to the capture function when one is
 * set; otherwise it writes to standard output and flushes at once.
 */
#include "EngineLog.h"

#include <QString>

#include <cstdarg>
#include <cstdio>

namespace EngineLog {

namespace {

Capture &capture()
{
    static Capture instance;
    return instance;
}

void write(const QByteArray &text)
{
    if (capture()) {
        capture()(text);
        return;
    }
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    std::fflush(stdout);
}

} // namespace

void line(const char *text)
{
    line(QByteArray(text));
}

void line(const QByteArray &text)
{
    write(text + '\n');
}

void printf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    // The text is formatted through QString and encoded in the local 8-bit encoding; no line feed
    // is added.
    const QByteArray text = QString::vasprintf(format, args).toLocal8Bit();
    va_end(args);
    write(text);
}

void setCaptureForTesting(Capture newCapture)
{
    capture() = std::move(newCapture);
}

} // namespace EngineLog
