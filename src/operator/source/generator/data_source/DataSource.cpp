/*
 * Base destructor, plus an empty close for sources with nothing to release.
 */
#include "DataSource.h"

DataSource::~DataSource() = default;

void DataSource::close()
{
}
