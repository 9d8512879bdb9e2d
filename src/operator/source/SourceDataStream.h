#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>

class SourceOperator;

// Builds one tuple message in memory. Construction writes the placeholder header (through the
// source's writeMessageHeader); the sender then writes each record with the stream operators,
// the timestamp as qint64 and the tuple as QByteArray; send() has the source complete the
// header and write the message. A stream destroyed without send() sends nothing.
class SourceDataStream : public QDataStream
{
public:
    SourceDataStream(SourceOperator *source, qint32 tupleCount);
    ~SourceDataStream();

    SourceDataStream(const SourceDataStream &) = delete;
    SourceDataStream &operator=(const SourceDataStream &) = delete;

    void send();

    // The bytes of the message built so far.
    const QByteArray &message() const { return data; }

private:
    QBuffer buffer;
    QByteArray data;
    SourceOperator *source;
    qint32 tupleCount;
};
