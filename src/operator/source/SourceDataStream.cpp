/*
 * Ties one in-memory message to its source: construction writes the header, and send() hands the
 * finished bytes back to that source.
 */
#include "SourceDataStream.h"

#include "operator/SourceOperator.h"

SourceDataStream::SourceDataStream(SourceOperator *source, qint32 tupleCount)
    : source(source), tupleCount(tupleCount)
{
    // The buffer is opened and made the device before the header goes in.
    buffer.setBuffer(&data);
    buffer.open(QIODevice::WriteOnly);
    setDevice(&buffer);
    source->writeMessageHeader(*this);
}

SourceDataStream::~SourceDataStream()
{
    setDevice(nullptr);
}

void SourceDataStream::send()
{
    source->sendMessage(*this, tupleCount);
}
