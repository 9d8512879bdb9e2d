#include "StandInQueryEngine.h"
#include "StopSignals.h"

#include <QCoreApplication>

// kestrune_query_engine (stand-in): runs the saved plans of its working directory against
// the source engine and prints what arrives. Settings come from the environment only.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    StopSignals stopSignals;
    StandInQueryEngine engine(QueryEngineSettings::fromEnvironment());
    QObject::connect(&stopSignals, &StopSignals::stopSignalReceived, &engine, &StandInQueryEngine::stop);
    return engine.run();
}
