// Placeholder until the widget kind is written.
#include "internal.h"

muiObject* muiNewTextList(int, int, int, int) { return nullptr; }
void muiSetTextListStrings(muiObject*, char**) {}
int muiGetTextListSelection(muiObject*) { return 0; }
void muiSetTextListTop(muiObject*, int) {}
void muiSetTextListTopFraction(muiObject*, float) {}
int muiTextListHandler(muiObject*, int, int, int, int) { return 0; }
void muiDrawTextList(muiObject*) {}
