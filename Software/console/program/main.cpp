/*
 * Hands control to KuvBedienMain and returns its exit code.
 */
#include "KuvBedienMain.h"

int main(int argc, char **argv) { return KuvBedienMain(argc, argv); }
