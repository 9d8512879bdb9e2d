/*
 * Out-of-line virtual destructor of the operator root; it does nothing.
 */
#include "StreamOperator.h"

StreamOperator::~StreamOperator() = default;
