#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

class QIODevice;

// One tuple as it arrived: its timestamp and its bytes (a null QByteArray for a null tuple).
struct TupleRecord
{
    qint64 timestamp = 0;
    QByteArray data;
};

// One tuple message of a receiver connection.
struct TupleMessage
{
    qint64 sendTime = 0;
    QVector<TupleRecord> tuples;
    int wireSize = 0; // bytes the message took on the connection, length field included
};

// Reads the tuple stream of one receiver connection. Messages follow each other back to
// back; all integers are big-endian:
//
//   message   int32  messageLength   bytes that follow this field: 12 + all records
//             int64  sendTime        engine process clock when the message was sent
//             int32  tupleCount
//             tupleCount records
//   record    int64  timestamp
//             uint32 tupleLength     L, or 0xFFFFFFFF for a null tuple (no bytes follow)
//             L bytes of tuple data
//
// No length is trusted: every length is checked against the bytes that arrived and against
// maxMessageLength before anything is copied, and the records must fill the message exactly.
// A stream that breaks these rules cannot be resynchronised, so Bad is final.
class TupleStreamDecoder
{
public:
    enum class Status { Message, Incomplete, Bad };

    static constexpr qint32 headerLength = 12;     // sendTime + tupleCount
    static constexpr qint32 recordHeaderLength = 12; // timestamp + tupleLength
    static constexpr qint32 maxMessageLength = 64 * 1024 * 1024;
    static constexpr quint32 nullTupleLength = 0xFFFFFFFFu;

    struct Result
    {
        Status status = Status::Incomplete;
        TupleMessage message; // only for Message
        QString error;        // only for Bad
    };

    // Decodes the message at the front of size bytes. Pure: no state, nothing kept.
    static Result decodeMessage(const char *bytes, qint64 size);

    // Streaming use: append what arrived, then take messages with next() until it
    // returns Incomplete (wait for more) or Bad (give up on this connection).
    void append(const QByteArray &bytes);
    void readAvailable(QIODevice *device);
    Status next(TupleMessage *message);

    bool isBad() const { return bad; }
    QString errorString() const { return error; }
    qint64 bufferedBytes() const { return buffer.size() - consumed; }

private:
    QByteArray buffer;
    int consumed = 0; // bytes at the front of buffer that belong to messages already taken
    bool bad = false;
    QString error;
};
