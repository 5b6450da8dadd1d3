// Placeholder until the widget kind is written.
#include "internal.h"

muiObject* muiNewButton(int, int, int, int) { return nullptr; }
void muiSetButtonLabel(muiObject*, const char*) {}
int muiStringWidth(const char*) { return 0; }
void muiDrawButton(muiObject*) {}
int buttonhandler(muiObject*, int, int, int, int) { return 0; }
