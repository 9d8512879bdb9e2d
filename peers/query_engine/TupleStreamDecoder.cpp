/*
 * Splits the byte stream of one receiver connection into tuple messages. decodeMessage checks and
 * copies a single message from the front of a byte range and keeps nothing. append, readAvailable
 * and next keep a buffer and a consumed offset so that messages can be taken one after another.
 * Callers append the bytes that arrived, then call next until it returns Incomplete or Bad; after
 * Bad the buffer is emptied and every later call returns Bad.
 */
#include "TupleStreamDecoder.h"

#include <QIODevice>
#include <QtEndian>

namespace {

qint32 readInt32(const char *p) { return qFromBigEndian<qint32>(p); }
quint32 readUInt32(const char *p) { return qFromBigEndian<quint32>(p); }
qint64 readInt64(const char *p) { return qFromBigEndian<qint64>(p); }

TupleStreamDecoder::Result badMessage(const QString &error)
{
    TupleStreamDecoder::Result result;
    result.status = TupleStreamDecoder::Status::Bad;
    result.error = error;
    return result;
}

} // namespace

TupleStreamDecoder::Result TupleStreamDecoder::decodeMessage(const char *bytes, qint64 size)
{
    Result result;
    // The length field itself has not fully arrived, so the result keeps its default status,
    // Incomplete.
    if (size < 4)
        return result;

    const qint32 messageLength = readInt32(bytes);
    // The length counts the 12 header bytes, so anything smaller, including a negative value,
    // cannot hold sendTime and tupleCount.
    if (messageLength < headerLength)
        return badMessage(QStringLiteral("message length %1 is shorter than the %2-byte message header")
                       .arg(messageLength).arg(headerLength));
    if (messageLength > maxMessageLength)
        return badMessage(QStringLiteral("message length %1 exceeds the limit of %2 bytes")
                       .arg(messageLength).arg(maxMessageLength));
    // For example, a messageLength of 24 (the header plus one empty record) needs 28 bytes; with
    // only 27 bytes buffered the result is Incomplete.
    if (size < 4 + qint64(messageLength))
        return result;

    const char *p = bytes + 4;
    const char *const end = p + messageLength;
    const qint64 sendTime = readInt64(p);
    const qint32 tupleCount = readInt32(p + 8);
    p += headerLength;

    if (tupleCount < 0)
        return badMessage(QStringLiteral("negative tuple count %1").arg(tupleCount));
    // Every record takes at least 12 bytes, so 24 bytes after the header allow at most 2 records.
    // The product is computed in 64 bits, and it is checked before reserve so that a huge count
    // allocates nothing.
    if (qint64(tupleCount) * recordHeaderLength > end - p)
        return badMessage(QStringLiteral("tuple count %1 does not fit in a message of %2 bytes")
                       .arg(tupleCount).arg(messageLength));

    TupleMessage message;
    message.sendTime = sendTime;
    message.wireSize = 4 + messageLength;
    message.tuples.reserve(tupleCount);
    for (qint32 i = 0; i < tupleCount; ++i) {
        // Earlier records may have used up the space, so each record header is checked again.
        if (end - p < recordHeaderLength)
            return badMessage(QStringLiteral("tuple %1 of %2 is cut off by the end of its message")
                           .arg(i + 1).arg(tupleCount));
        TupleRecord record;
        record.timestamp = readInt64(p);
        const quint32 tupleLength = readUInt32(p + 8);
        p += recordHeaderLength;
        // A null tuple has no data bytes and leaves record.data as a null QByteArray.
        if (tupleLength != nullTupleLength) {
            // tupleLength is unsigned and can be near 4 GiB, so it is compared as qint64 before
            // the int cast.
            if (qint64(tupleLength) > end - p)
                return badMessage(QStringLiteral("tuple %1 of %2 claims %3 bytes, only %4 are left in its message")
                               .arg(i + 1).arg(tupleCount).arg(tupleLength).arg(end - p));
            record.data = QByteArray(p, int(tupleLength));
            p += tupleLength;
        }
        message.tuples.append(record);
    }
    if (p != end)
        return badMessage(QStringLiteral("%1 bytes left over after the last of %2 tuples")
                       .arg(end - p).arg(tupleCount));

    result.status = Status::Message;
    result.message = std::move(message);
    return result;
}

void TupleStreamDecoder::append(const QByteArray &bytes)
{
    if (bad)
        return;
    // Drop what has been decoded before the buffer grows, so it never holds more than
    // one partial message plus the new bytes.
    if (consumed > 0) {
        // Drops the bytes of messages already taken, so the decoded prefix is not kept while new
        // bytes are added.
        buffer.remove(0, consumed);
        consumed = 0;
    }
    buffer.append(bytes);
}

void TupleStreamDecoder::readAvailable(QIODevice *device)
{
    append(device->readAll());
}

TupleStreamDecoder::Status TupleStreamDecoder::next(TupleMessage *message)
{
    if (bad)
        return Status::Bad;
    // Decoding starts at the consumed offset, so bytes already taken are never decoded twice.
    Result result = decodeMessage(buffer.constData() + consumed, buffer.size() - consumed);
    switch (result.status) {
    case Status::Message:
        // Advances by 4 + messageLength, which places the next message at the front.
        consumed += result.message.wireSize;
        *message = std::move(result.message);
        break;
    case Status::Bad:
        bad = true;
        error = result.error;
        // The stream cannot be resynchronised, so the leftover bytes are discarded.
        buffer.clear();
        consumed = 0;
        break;
    case Status::Incomplete:
        break;
    }
    return result.status;
}
