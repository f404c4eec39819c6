/*
 * Entry point; all the work is done in KuvPoortMain.
 */
#include "KuvPoortMain.h"

int main(int argc, char **argv) { return KuvPoortMain(argc, argv); }
