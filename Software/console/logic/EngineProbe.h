#pragma once
// Whether the engine runs, seen from the console: its one-instance mark "Kuvmeld" is held. The look
// takes nothing, so an engine starting at that moment never finds the console holding its mark.

bool KuvMeldRuns();
