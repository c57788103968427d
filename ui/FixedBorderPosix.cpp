#include "FixedBorder.h"

void KeepBorderFixed(QWidget*) {}
