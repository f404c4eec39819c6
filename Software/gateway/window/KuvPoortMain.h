#pragma once
// The program block of KuvPoort: one instance only (a second one ends at once), the formats and
// title, then the program object and its window, headless without a display. An exception that
// escapes an event handler is logged by the program object and ends the process.

int KuvPoortMain(int argc, char **argv);
