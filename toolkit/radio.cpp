// Placeholder until the widget kind is written.
#include "internal.h"

muiObject* muiNewRadioButton(int, int) { return nullptr; }
muiObject* muiNewTinyRadioButton(int, int) { return nullptr; }
void muiLinkButtons(muiObject*, muiObject*) {}
void muiResetRadioGroup(muiObject*) {}
void muiDrawRadioButton(muiObject*) {}
void muiDrawTinyRadioButton(muiObject*) {}
void muiDrawRadioLabel(muiObject*) {}
void muiRadioGroupStep(muiObject*) {}
