#pragma once

#include "operator/source/generator/Generator.h"

// Replays its data source in real time: whenever interval milliseconds of process clock have
// passed since the end of the last emission, one step sends tuplesPerStep records as one
// tuple message, each stamped with the process clock at the moment it was taken.
class RealTimeGenerator : public Generator
{
public:
    RealTimeGenerator(qint32 interval, qint32 tuplesPerStep, std::unique_ptr<DataSource> dataSource);

    // Sends one record now as a one-tuple message.
    bool ConsumeATuple() override;
    // Lengthens the interval by EngineSettings::slowDownStepMs.
    void slowDown() override;
    // The paced emission: nothing before interval has passed, then one message.
    void step() override;
    int msUntilNextStep() const override;

    qint32 currentInterval() const { return interval; }

private:
    qint32 interval;
    qint32 tuplesPerStep;
    qint32 lastEmitTime;
};
