#pragma once

#include "operator/StreamOperator.h"

#include <QtGlobal>

// An operator of one query plan. The creator assigns both identifiers right after
// construction; together they name one source inside the executor.
class QueryOperator : public StreamOperator
{
public:
    // One unit of the operator's own work (a generator: produce and send one tuple).
    // Returns true when the work was done.
    virtual bool ConsumeATuple() = 0;
    // Asks the operator to lower its output rate. Does nothing at this level.
    virtual void slowDown();
    // Releases what the operator reads from. Does nothing at this level.
    virtual void closeInput();

    qint32 queryPlanId = 0;
    qint32 receiverOperatorId = 0;
};
