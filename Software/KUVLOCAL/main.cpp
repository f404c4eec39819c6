/*
 * Hands the arguments to KuvLocalMain and leaves its machine factory at the empty default.
 */
#include "KuvLocalMain.h"

int main(int argc, char **argv) { return KuvLocalMain(argc, argv); }
