#include "TupleSource.h"

#include "common/EngineAssert.h"
#include "operator/source/SourceDataStream.h"

#include <QtEndian>

#include <cstring>
#include <limits>

namespace {

// Size of one tuple record: qint64 timestamp, quint32 length, the bytes.
int recordSize(const QByteArray &tuple)
{
    return 8 + 4 + tuple.size();
}

// Appends one tuple record at out, byte for byte what QDataStream writes for a qint64 and a
// QByteArray (big-endian; a null tuple has the length 0xFFFFFFFF and no bytes), without a
// device call per field. Returns the position after the record.
char *putRecord(char *out, qint32 timestamp, const QByteArray &tuple)
{
    qToBigEndian<qint64>(timestamp, out);
    qToBigEndian<quint32>(tuple.isNull() ? 0xFFFFFFFFu : quint32(tuple.size()), out + 8);
    if (!tuple.isEmpty())
        memcpy(out + 12, tuple.constData(), size_t(tuple.size()));
    return out + recordSize(tuple);
}

} // namespace

void TupleSource::sendTuple(qint32 timestamp, const QByteArray &tuple)
{
    SourceDataStream stream(this, 1);
    stream << qint64(timestamp) << tuple;
    stream.send();
}

void TupleSource::sendTupleBlock(QVector<qint32> timestamps, QVector<QByteArray> tupleBlock)
{
    ENGINE_ASSERT(timestamps.size() == tupleBlock.size(), "src/operator/source/TupleSource");
    SourceDataStream stream(this, tupleBlock.size());
    // The records are laid out in one buffer and handed to the stream in one write.
    qint64 size = 0;
    for (const QByteArray &tuple : qAsConst(tupleBlock))
        size += recordSize(tuple);
    ENGINE_ASSERT(size <= qint64(std::numeric_limits<int>::max()) - 16, "src/operator/source/TupleSource");
    QByteArray records(int(size), Qt::Uninitialized);
    char *out = records.data();
    for (int i = 0; i < tupleBlock.size(); ++i)
        out = putRecord(out, timestamps.at(i), tupleBlock.at(i));
    stream.writeRawData(records.constData(), records.size());
    stream.send();
}
