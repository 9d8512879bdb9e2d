/*
 * Owns the data source and forwards closeInput to its close.
 */
#include "Generator.h"

Generator::Generator(std::unique_ptr<DataSource> dataSource) : dataSource(std::move(dataSource))
{
}

Generator::~Generator() = default;

void Generator::closeInput()
{
    dataSource->close();
}
