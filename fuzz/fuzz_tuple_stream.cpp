// Bytes of a receiver connection: the tuple-stream decoder of the stand-in query engine, as a
// pure function over the whole input and as a stream fed in pieces. Both must agree.
//
// Input: byte 0 sets the piece size (1 to 256), the rest is the stream.

#include "FuzzSupport.h"

#include "TupleStreamDecoder.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int pieceSize = int(data[0]) + 1;
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    const qint64 length = qint64(size - 1);

    // Whole input at once.
    QVector<TupleMessage> whole;
    TupleStreamDecoder::Status wholeEnd = TupleStreamDecoder::Status::Incomplete;
    qint64 at = 0;
    for (;;) {
        const TupleStreamDecoder::Result result = TupleStreamDecoder::decodeMessage(bytes + at, length - at);
        if (result.status != TupleStreamDecoder::Status::Message) {
            wholeEnd = result.status;
            break;
        }
        FUZZ_CHECK(result.message.wireSize >= 16 && result.message.wireSize <= length - at);
        qint64 recordBytes = 16;
        for (const TupleRecord &record : result.message.tuples)
            recordBytes += 12 + (record.data.isNull() ? 0 : record.data.size());
        FUZZ_CHECK(recordBytes == result.message.wireSize);
        whole.append(result.message);
        at += result.message.wireSize;
    }

    // The same bytes in pieces.
    TupleStreamDecoder decoder;
    QVector<TupleMessage> pieces;
    TupleStreamDecoder::Status piecesEnd = TupleStreamDecoder::Status::Incomplete;
    for (qint64 from = 0; from < length && piecesEnd != TupleStreamDecoder::Status::Bad; from += pieceSize) {
        decoder.append(QByteArray(bytes + from, int(qMin<qint64>(pieceSize, length - from))));
        for (;;) {
            TupleMessage message;
            piecesEnd = decoder.next(&message);
            if (piecesEnd != TupleStreamDecoder::Status::Message)
                break;
            pieces.append(message);
        }
    }
    FUZZ_CHECK(pieces.size() == whole.size());
    FUZZ_CHECK(piecesEnd == wholeEnd || length == 0);
    for (int i = 0; i < whole.size(); ++i) {
        FUZZ_CHECK(pieces.at(i).sendTime == whole.at(i).sendTime);
        FUZZ_CHECK(pieces.at(i).tuples.size() == whole.at(i).tuples.size());
        for (int t = 0; t < whole.at(i).tuples.size(); ++t) {
            FUZZ_CHECK(pieces.at(i).tuples.at(t).timestamp == whole.at(i).tuples.at(t).timestamp);
            FUZZ_CHECK(pieces.at(i).tuples.at(t).data == whole.at(i).tuples.at(t).data);
            FUZZ_CHECK(pieces.at(i).tuples.at(t).data.isNull() == whole.at(i).tuples.at(t).data.isNull());
        }
    }
    return 0;
}
