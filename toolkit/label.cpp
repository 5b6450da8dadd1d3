// Placeholder until the widget kind is written.
#include "internal.h"

muiObject* muiNewLabel(int, int, const char*) { return nullptr; }
muiObject* muiNewBoldLabel(int, int, const char*) { return nullptr; }
void muiChangeLabel(muiObject*, const char*) {}
void muiDrawLabel(muiObject*) {}
void muiDrawBoldLabel(muiObject*) {}
