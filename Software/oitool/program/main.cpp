/*
 * Hands the arguments to KuvOiMain and returns its exit code.
 */
#include "KuvOiMain.h"

int main(int argc, char **argv) { return KuvOiMain(argc, argv); }
