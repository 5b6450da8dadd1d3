// Labels: a line of static text at a point, plain or struck twice to read bold.
#include <cstdlib>
#include <cstring>

#include "internal.h"

namespace {

// The text record: 150 characters of text, a terminator, and 50 bytes never used.
constexpr std::size_t kRecordSize = 201;

char* textOf(muiObject* label) { return static_cast<char*>(label->object); }

// The first 150 characters of text, the rest of those 150 zeroed, and character 150
// always a terminator.
void storeText(char* record, const char* text) {
    std::memset(record, 0, muiLabelMax + 1);
    muiCopyText(record, muiLabelMax + 1, text);
}

muiObject* newLabel(muiObjectType type, int x, int y, const char* text) {
    muiObject* label = muiNewKindObject(type);
    // xmax and ymax stay 0, so a label at a positive point holds no point and
    // is never found under the pointer.
    label->xmin = x;
    label->ymin = y;
    auto* record = static_cast<char*>(std::calloc(1, kRecordSize));
    storeText(record, text);
    label->object = record;
    return label;
}

void drawText(muiObject* label) {
    muiBlack();
    muiSetRasterPos(label->xmin, label->ymin);
    muiDrawString(textOf(label), 2);
}

}  // namespace

muiObject* muiNewLabel(int x, int y, const char* text) { return newLabel(muiLabel, x, y, text); }

muiObject* muiNewBoldLabel(int x, int y, const char* text) {
    return newLabel(muiBoldLabel, x, y, text);
}

void muiChangeLabel(muiObject* label, const char* text) {
    muiCheckKind(label, muiKindsLabel, "muiChangeLabel");
    storeText(textOf(label), text);
}

int muiLabelHandler(muiObject* label, int, int, int, int) {
    muiCheckKind(label, muiKindsLabel, "muiLabelHandler");
    return muiResultNone;  // labels take no input
}

void muiDrawLabel(muiObject* label) {
    muiCheckKind(label, muiKindsPlainLabel, "muiDrawLabel");
    drawText(label);
}

void muiDrawBoldLabel(muiObject* label) {
    muiCheckKind(label, muiKindsBoldLabel, "muiDrawBoldLabel");
    drawText(label);
    muiSetRasterPos(label->xmin + 1, label->ymin);
    muiDrawString(textOf(label), 2);
}
