/*
 * Gives the process entry the same call to make on Windows.
 */
#include "SessionBus.h"

void PrepareSessionBus() {}
