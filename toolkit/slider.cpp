// Placeholder until the widget kind is written.
#include "internal.h"

muiObject* muiNewVSlider(int, int, int, int, int) { return nullptr; }
muiObject* muiNewHSlider(int, int, int, int, int) { return nullptr; }
double muiGetVSliderValue(muiObject*) { return 0; }
double muiGetHSliderValue(muiObject*) { return 0; }
void muiSetVSliderValue(muiObject*, float) {}
void muiSetHSliderValue(muiObject*, float) {}
void muiSetVSliderThumbHalf(muiObject*, int) {}
void muiSetHSliderThumbHalf(muiObject*, int) {}
void muiSetVSliderStep(muiObject*, int) {}
void muiSetHSliderStep(muiObject*, int) {}
void muiSetVSliderProportion(muiObject*, double, double) {}
void muiSetHSliderProportion(muiObject*, double, double) {}
int vsliderhandler(muiObject*, int, int, int, int) { return 0; }
int hsliderhandler(muiObject*, int, int, int, int) { return 0; }
void muiDrawVSlider(muiObject*) {}
void muiDrawHSlider(muiObject*) {}
void muiDrawVSliderArrows(muiObject*) {}
void muiDrawHSliderArrows(muiObject*) {}
void muiResetSliders() {}
MuiSliderDragState muiSliderDrag(bool) { return {0, 0}; }
