/*
 * Empty base versions of slowDown and closeInput, for operators that override neither.
 */
#include "QueryOperator.h"

void QueryOperator::slowDown()
{
}

void QueryOperator::closeInput()
{
}
