/*
 * Reports whether the engine runs by checking that the named object "Kuvmeld" exists.
 */
#include "EngineProbe.h"

#include "kernelobjects/TNamedObject.h"

bool KuvMeldRuns() { return TNamedObject::Exists(QStringLiteral("Kuvmeld")); }
