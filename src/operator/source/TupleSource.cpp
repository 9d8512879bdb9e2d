#include "TupleSource.h"

#include "common/EngineAssert.h"
#include "operator/source/SourceDataStream.h"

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
    for (int i = 0; i < tupleBlock.size(); ++i)
        stream << qint64(timestamps.at(i)) << tupleBlock.at(i);
    stream.send();
}
