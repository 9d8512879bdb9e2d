#pragma once

#include "operator/SourceOperator.h"

#include <QByteArray>
#include <QVector>

// The level at which tuples become tuple messages. Both operations send synchronously through
// the operator's socket: when they return, the message has been handed to the socket and
// waited for, or dropped because the socket was not open.
class TupleSource : public SourceOperator
{
public:
    // One tuple with its timestamp as a one-tuple message.
    void sendTuple(qint32 timestamp, const QByteArray &tuple);
    // A block of tuples, element i of timestamps belonging to element i of tupleBlock, as one
    // message in list order. Both lists must have the same length.
    void sendTupleBlock(QVector<qint32> timestamps, QVector<QByteArray> tupleBlock);
};
