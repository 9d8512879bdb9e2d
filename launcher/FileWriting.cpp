/*
 * Loops over file.write until every byte is written, and returns false as soon as one call writes
 * nothing or fails.
 */
#include "FileWriting.h"

#include <QFileDevice>

bool writeWholly(QFileDevice &file, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}
