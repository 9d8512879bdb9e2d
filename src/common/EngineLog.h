#pragma once

#include <QByteArray>

#include <functional>

// Standard output of the source engine. Every line is flushed as soon as it is written, so
// that operators and tests see it at once. Tests and benchmarks may take the text instead.
namespace EngineLog {

// Writes text and a line feed.
void line(const char *text);
void line(const QByteArray &text);
// Writes text formatted in the manner of printf, exactly as given (the format carries its own
// line feeds, if any).
void printf(const char *format, ...) Q_ATTRIBUTE_FORMAT_PRINTF(1, 2);

// Receives everything that would go to standard output, which then stays silent; an empty
// function restores standard output.
using Capture = std::function<void(const QByteArray &)>;
void setCaptureForTesting(Capture capture);

} // namespace EngineLog
