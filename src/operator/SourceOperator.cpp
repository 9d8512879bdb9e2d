#include "SourceOperator.h"

#include "common/EngineSettings.h"
#include "common/ProcessClock.h"
#include "operator/source/SourceDataStream.h"

#include <QDeadlineTimer>

void SourceOperator::step()
{
    ConsumeATuple();
}

void SourceOperator::writeMessageHeader(SourceDataStream &stream)
{
    stream << qint32(0) << qint64(0) << qint32(0);
}

// Tuple message, all integers big-endian:
//   qint32 messageLength   bytes after this field = 12 + size of the records
//   qint64 sendTime        process clock when the message was completed
//   qint32 tupleCount
//   tupleCount records of: qint64 timestamp, quint32 tupleLength (0xFFFFFFFF: null), bytes
void SourceOperator::sendMessage(SourceDataStream &stream, qint32 tupleCount)
{
    const QByteArray &message = stream.message();
    stream.device()->seek(0);
    const qint64 sendTime = ProcessClock::now();
    stream << qint32(message.size() - 4) << sendTime << tupleCount;
    if (!socket || !socket->isOpen())
        return;
    socket->write(message);
    // Blocks until the whole message has left or the wait is used up; nothing is examined.
    QDeadlineTimer deadline(EngineSettings::socketWaitMs);
    while (socket && socket->bytesToWrite() > 0 && !deadline.hasExpired()) {
        if (!socket->waitForBytesWritten(int(deadline.remainingTime())))
            break;
    }
}

int SourceOperator::msUntilNextStep() const
{
    return 0;
}
