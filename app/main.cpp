/*
 * Hands the process's arguments to QuaydeskMain and returns its result as exit code.
 */
#include "app/UIRMain.h"

int main(int argc, char **argv) { return QuaydeskMain(argc, argv); }
