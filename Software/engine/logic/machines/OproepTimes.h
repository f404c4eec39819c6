#pragma once
// Call-out times count in 6-second units of the UTC day (14400 a day). Deadlines are written as
// now plus a number of units and may pass 14399; TimeReached keeps them right across midnight.

// The fraction of the current UTC day times 14400, cut to a whole number (0..14399).
int TimeOfDayUnits();
// Whether the deadline d has passed.
bool TimeReached(int deadline);
