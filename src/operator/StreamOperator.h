#pragma once

// Root of the operator family: every stream source of the engine is an operator of a query
// plan. Operators are plain polymorphic objects, destroyed through this virtual destructor.
class StreamOperator
{
public:
    StreamOperator() = default;
    virtual ~StreamOperator();

    StreamOperator(const StreamOperator &) = delete;
    StreamOperator &operator=(const StreamOperator &) = delete;
};
