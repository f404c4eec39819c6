/*
 * Reports whether the wave backend lists any sound output or input devices.
 */
#include "hwInfo.h"

#include "audio/WaveDevice.h"

bool SoundOutputPresent() { return !DefaultWaveBackend()->Outputs().isEmpty(); }
bool SoundInputPresent() { return !DefaultWaveBackend()->Inputs().isEmpty(); }
