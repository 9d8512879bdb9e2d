#include "LineFileDataSource.h"

#include "common/EngineLog.h"

#include <QDebug>
#include <QFile>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Reads the whole file into one buffer, allocated once when the size is known in advance.
bool readWholeFile(QFile &file, QByteArray &content)
{
    const qint64 size = file.size();
    if (size >= std::numeric_limits<int>::max())
        return false;
    if (size > 0) {
        content = QByteArray(int(size), Qt::Uninitialized);
        qint64 done = 0;
        while (done < size) {
            const qint64 got = file.read(content.data() + done, size - done);
            if (got < 0)
                return false;
            if (got == 0)
                break;
            done += got;
        }
        content.truncate(int(done));
    }
    // Files whose size is not known beforehand (or that grew meanwhile).
    while (!file.atEnd()) {
        const QByteArray more = file.read(1 << 20);
        if (more.isEmpty())
            break;
        if (qint64(content.size()) + more.size() >= std::numeric_limits<int>::max())
            return false;
        content += more;
    }
    return true;
}

} // namespace

LineFileDataSource::LineFileDataSource(const QString &fileName)
{
    EngineLog::line("LineFileDataSource::LineFileDataSource()");
    qDebug() << fileName;

    QFile file(fileName);
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    EngineLog::printf("successfully opened file %s\n", fileName.toLocal8Bit().constData());

    if (!readWholeFile(file, content)) {
        content.clear();
        return;
    }
    file.close();

    char *const begin = content.data();
    char *const end = begin + content.size();
    lineEnds.reserve(int(std::count(begin, end, '\n')) + 1);
    for (char *lineStart = begin; lineStart < end;) {
        char *feed = static_cast<char *>(std::memchr(lineStart, '\n', size_t(end - lineStart)));
        if (!feed) {
            lineEnds.append(int(end - begin));
            break;
        }
        *feed = ' ';
        lineEnds.append(int(feed + 1 - begin));
        lineStart = feed + 1;
    }
    lineIndex = -1;
    EngineLog::line("finish LineFileDataSource::LineFileDataSource()");
}

LineFileDataSource::~LineFileDataSource() = default;

QByteArray LineFileDataSource::next()
{
    if (lineEnds.isEmpty())
        return QByteArray();
    lineIndex = (lineIndex + 1) % lineEnds.size();
    const int start = lineIndex == 0 ? 0 : lineEnds.at(lineIndex - 1);
    return QByteArray::fromRawData(content.constData() + start, lineEnds.at(lineIndex) - start);
}

void LineFileDataSource::close()
{
    lineEnds.clear();
    lineEnds.squeeze();
    content.clear();
    lineIndex = -1;
}
