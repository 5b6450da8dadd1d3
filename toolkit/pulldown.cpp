// Placeholder until the widget kind is written.
#include "internal.h"

muiObject* muiNewPulldown() { return nullptr; }
void muiAddPulldownEntry(muiObject*, const char*, int, int) {}
int muiPulldownHandler(muiObject*, int, int, int, int) { return 0; }
void muiDrawPulldown(muiObject*) {}
