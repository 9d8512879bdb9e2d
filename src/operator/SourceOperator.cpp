#include "SourceOperator.h"

#include "common/EngineLog.h"
#include "common/EngineSettings.h"
#include "common/ProcessClock.h"
#include "operator/source/SourceDataStream.h"

#include <QDeadlineTimer>

namespace {

int sendWaitMs = EngineSettings::socketWaitMs;

} // namespace

void SourceOperator::setSendWaitForTesting(int milliseconds)
{
    sendWaitMs = milliseconds > 0 ? milliseconds : EngineSettings::socketWaitMs;
}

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
    // Blocks until the whole message has left or the wait is used up.
    QDeadlineTimer deadline(sendWaitMs);
    while (socket && socket->bytesToWrite() > 0 && !deadline.hasExpired()) {
        if (!socket->waitForBytesWritten(int(deadline.remainingTime())))
            break;
    }
    if (socket && socket->bytesToWrite() > 0 && deadline.hasExpired()) {
        // The receiver took nothing for the whole wait. Waiting again at every message would
        // hold every other source and the control connection up for as long each time, while
        // the unsent messages piled up in memory: the connection is given up, and later
        // messages are dropped like those of any closed connection.
        EngineLog::printf("receiver connection closed: queryPlanId=%d, receiverOperatorId=%d took no message "
                          "within %d ms\n",
                          queryPlanId, receiverOperatorId, sendWaitMs);
        socket->abort();
    }
}

int SourceOperator::msUntilNextStep() const
{
    return 0;
}
