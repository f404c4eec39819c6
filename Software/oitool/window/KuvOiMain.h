#pragma once
// The program block of KuvOi: the application with the title "Kuv Open Interface", the program
// object and its main window, then the message loop. No single-instance test: a second copy is
// allowed. Without a display it runs offscreen.

int KuvOiMain(int argc, char **argv);
