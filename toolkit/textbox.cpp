// Placeholder until the widget kind is written.
#include "internal.h"

muiObject* muiNewTextbox(int, int, int) { return nullptr; }
char* muiGetTextboxString(muiObject*) { return nullptr; }
void muiSetTextboxString(muiObject*, const char*) {}
void muiClearTextbox(muiObject*) {}
void muiActivateTextbox(muiObject*) {}
int muiTextboxHandler(muiObject*, int, int, int, int) { return 0; }
void muiDrawTextbox(muiObject*) {}
