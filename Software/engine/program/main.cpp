/*
 * Program entry: passes the arguments to KuvMeldMain and returns its result.
 */
#include "MeldMain.h"

int main(int argc, char **argv) { return KuvMeldMain(argc, argv); }
