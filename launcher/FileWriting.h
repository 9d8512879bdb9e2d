#pragma once

#include <QByteArray>

class QFileDevice;

// Writes all of bytes to a file opened with QIODevice::Unbuffered, going on after a partial
// write, so that a failure (a full disk, a file-size limit) is seen here with the system's
// reason in the file's errorString() rather than lost in a later flush.
bool writeWholly(QFileDevice &file, const QByteArray &bytes);
