#include "LineFileDataSource.h"

#include "common/EngineLog.h"

#include <QDebug>
#include <QFile>

#include <algorithm>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <cstring>
#include <limits>

namespace {

constexpr qint64 chunkSize = 1 << 20;

} // namespace

LineFileDataSource::LineFileDataSource(const QString &fileName)
{
    EngineLog::line("LineFileDataSource::LineFileDataSource()");
    qDebug() << fileName;

    QFile file(fileName);
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    EngineLog::printf("successfully opened file %s\n", fileName.toLocal8Bit().constData());

    if (!load(file)) {
        content.clear();
        lineEnds.clear();
        return;
    }
    file.close();
    lineIndex = -1;
    EngineLog::line("finish LineFileDataSource::LineFileDataSource()");
}

// Reads the file piece by piece into one buffer, sized once when the file's size is known,
// and finds the line feeds of each piece while it is still in the cache.
bool LineFileDataSource::load(QFile &file)
{
    const qint64 expected = file.size();
    if (expected >= std::numeric_limits<int>::max())
        return false;
    content = QByteArray(int(expected), Qt::Uninitialized);
    lineEnds.reserve(int(expected / 32) + 1);

    qint64 filled = 0;
    for (;;) {
        if (filled == content.size()) {
            if (file.atEnd())
                break;
            // The file is longer than announced (or its size was unknown): make room.
            const qint64 wanted = std::max<qint64>(qint64(content.size()) * 2, filled + chunkSize);
            if (wanted >= std::numeric_limits<int>::max())
                return false;
            content.resize(int(wanted));
        }
        const qint64 got = file.read(content.data() + filled, std::min<qint64>(chunkSize, content.size() - filled));
        if (got < 0)
            return false;
        if (got == 0)
            break;
        markLines(int(filled), int(filled + got));
        filled += got;
    }
    content.truncate(int(filled));
    content.squeeze();
    // A last line without a line feed ends with the file.
    if (filled > 0 && (lineEnds.isEmpty() || lineEnds.last() != int(filled)))
        lineEnds.append(int(filled));
    return true;
}

// Turns the line feeds in content[from, to) into spaces and records the end of each line.
// Lines are short (tens of bytes), so the bytes are compared 16 at a time rather than with a
// library call per line.
void LineFileDataSource::markLines(int from, int to)
{
    char *const begin = content.data();
    int at = from;
#ifdef __SSE2__
    const __m128i lineFeed = _mm_set1_epi8('\n');
    for (; at + 16 <= to; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(begin + at));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lineFeed)));
        while (mask) {
            const int offset = at + __builtin_ctz(mask);
            begin[offset] = ' ';
            lineEnds.append(offset + 1);
            mask &= mask - 1;
        }
    }
#endif
    for (; at < to; ++at) {
        if (begin[at] == '\n') {
            begin[at] = ' ';
            lineEnds.append(at + 1);
        }
    }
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
