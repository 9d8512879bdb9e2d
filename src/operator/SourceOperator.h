#pragma once

#include "operator/SocketOperator.h"

class SourceDataStream;

// A source the executor can drive one step at a time and that sends tuple messages to its
// receiver.
class SourceOperator : public SocketOperator
{
public:
    // Called by the executor whenever this source's turn comes. Runs ConsumeATuple once.
    virtual void step();
    // Writes the placeholder header of a tuple message: 16 zero bytes.
    virtual void writeMessageHeader(SourceDataStream &stream);
    // Completes the header of the message built in stream and writes the whole message to the
    // socket in one write, then waits for it to leave (at most EngineSettings::socketWaitMs).
    // With no open socket the message is dropped silently. A receiver that has not taken the
    // message when the wait runs out is not reading: its connection is closed (with a line on
    // standard output), so that it holds the other sources up once, not at every message.
    virtual void sendMessage(SourceDataStream &stream, qint32 tupleCount);

    // How long, in milliseconds, until a step of this source may have something to do; 0 when
    // it may have work now. The executor stops posting turns while every source reports a
    // wait, instead of spinning. The default claims work at every turn: a source whose steps
    // are only sometimes due should say when the next one is.
    virtual int msUntilNextStep() const;

    // Tests shorten the wait for a message to leave (for every source).
    static void setSendWaitForTesting(int milliseconds);
};
