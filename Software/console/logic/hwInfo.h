#pragma once
// Whether the PC can play and record sound: the console offers its play and record controls by
// these. Asked of the process-wide wave backend, so tests answer them with the fake devices.

bool SoundOutputPresent();
bool SoundInputPresent();
