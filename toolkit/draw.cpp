// Placeholder until the widget kind is written.
#include "internal.h"

void muiBlack() {}
void muiWhite() {}
void muiLightGray() {}
void muiGray() {}
void muiMediumGray() {}
void muiDarkGray() {}
void muiDarkestGray() {}
void muiBlue() {}
void muiLavender() {}
void muiRose() {}
void muiYellow() {}
void muiSlate() {}
void muiTeal() {}
void muiPaleCyan() {}
void muiBackground() {}
void muiDrawBevel(int, int, int, int, muiColorFunc, muiColorFunc) {}
void muiFillRect(int, int, int, int) {}
void muiDrawRectOutline(int, int, int, int) {}
void muiEraseRect(int, int, int, int) {}
void muiDrawWindowFrame() {}
void muiBeginLineStrip(int, int) {}
void muiBeginPolygon(int, int) {}
void muiVertex(int, int) {}
void muiEnd() {}
void muiSetRasterPos(int, int) {}
void muiDrawString(const char*, int) {}
void muiSetClip(int, int, int, int) {}
void muiClearClip() {}
