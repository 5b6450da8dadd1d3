// Every operation of the toolkit that takes an object, with the kinds it accepts, for
// the kind-check tables of the test kit and of the library that programs link; and the
// operations that walk a UI list or a radio ring, for the tests that free an object and
// then use its list.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <tavora/toolkit.h>

namespace kinds {

// One object of each kind, made by its constructor into the active list.
inline muiObject* make(muiObjectType type) {
    switch (type) {
        case muiButton: return muiNewButton(10, 100, 10, 40);
        case muiLabel: return muiNewLabel(10, 10, "label");
        case muiBoldLabel: return muiNewBoldLabel(10, 10, "bold");
        case muiTextbox: return muiNewTextbox(10, 100, 10);
        case muiVSlider: return muiNewVSlider(10, 10, 200, 100, 13);
        case muiTextList: return muiNewTextList(10, 10, 100, 2);
        case muiRadioButton: return muiNewRadioButton(10, 10);
        case muiTinyRadioButton: return muiNewTinyRadioButton(10, 10);
        case muiPulldown: return muiNewPulldown();
        case muiHSlider: return muiNewHSlider(10, 10, 200, 100, 13);
    }
    return nullptr;
}

inline const std::vector<muiObjectType>& all() {
    static const std::vector<muiObjectType> types = {
        muiButton,   muiLabel,       muiBoldLabel,       muiTextbox,  muiVSlider,
        muiTextList, muiRadioButton, muiTinyRadioButton, muiPulldown, muiHSlider};
    return types;
}

constexpr unsigned bit(muiObjectType t) { return 1u << static_cast<unsigned>(t); }

struct Case {
    const char* operation;
    unsigned accepted;  // the kinds it works on
    const char* name;   // what the message calls them
    void (*call)(muiObject*);
    std::string message() const { return std::string(operation) + ": not a " + name; }
    std::string noObject() const { return std::string(operation) + ": no object"; }
    std::string freedObject() const { return std::string(operation) + ": freed object"; }
};

constexpr unsigned kButtons = bit(muiButton) | bit(muiRadioButton) | bit(muiTinyRadioButton);
constexpr unsigned kRadios = bit(muiRadioButton) | bit(muiTinyRadioButton);
constexpr unsigned kLabels = bit(muiLabel) | bit(muiBoldLabel);

inline char* strings[] = {nullptr};

// clang-format off
inline const Case cases[] = {
    {"muiSetButtonLabel", kButtons, "button", [](muiObject* o) { muiSetButtonLabel(o, "x"); }},
    {"muiDrawButton", bit(muiButton), "push button", [](muiObject* o) { muiDrawButton(o); }},
    {"buttonhandler", kButtons, "button", [](muiObject* o) { buttonhandler(o, muiEventLocate, 0, 0, 0); }},
    {"muiChangeLabel", kLabels, "label", [](muiObject* o) { muiChangeLabel(o, "x"); }},
    {"muiDrawLabel", bit(muiLabel), "plain label", [](muiObject* o) { muiDrawLabel(o); }},
    {"muiDrawBoldLabel", bit(muiBoldLabel), "bold label", [](muiObject* o) { muiDrawBoldLabel(o); }},
    {"muiLabelHandler", kLabels, "label", [](muiObject* o) { muiLabelHandler(o, muiEventPress, 0, 0, 0); }},
    {"muiGetTextboxString", bit(muiTextbox), "text box", [](muiObject* o) { muiGetTextboxString(o); }},
    {"muiSetTextboxString", bit(muiTextbox), "text box", [](muiObject* o) { muiSetTextboxString(o, "x"); }},
    {"muiClearTextbox", bit(muiTextbox), "text box", [](muiObject* o) { muiClearTextbox(o); }},
    {"muiActivateTextbox", bit(muiTextbox), "text box", [](muiObject* o) { muiActivateTextbox(o); }},
    {"muiSelectTextboxText", bit(muiTextbox), "text box", [](muiObject* o) { muiSelectTextboxText(o); }},
    {"muiTextboxHandler", bit(muiTextbox), "text box", [](muiObject* o) { muiTextboxHandler(o, muiEventKey, 'a', 0, 0); }},
    {"muiDrawTextbox", bit(muiTextbox), "text box", [](muiObject* o) { muiDrawTextbox(o); }},
    {"muiSetTextListStrings", bit(muiTextList), "text list", [](muiObject* o) { muiSetTextListStrings(o, strings); }},
    {"muiUpdateTextListStrings", bit(muiTextList), "text list", [](muiObject* o) { muiUpdateTextListStrings(o, strings); }},
    {"muiGetTextListSelection", bit(muiTextList), "text list", [](muiObject* o) { muiGetTextListSelection(o); }},
    {"muiSetTextListSelection", bit(muiTextList), "text list", [](muiObject* o) { muiSetTextListSelection(o, 0); }},
    {"muiSetTextListTop", bit(muiTextList), "text list", [](muiObject* o) { muiSetTextListTop(o, 0); }},
    {"muiSetTextListTopFraction", bit(muiTextList), "text list", [](muiObject* o) { muiSetTextListTopFraction(o, 0.5f); }},
    {"muiTextListHandler", bit(muiTextList), "text list", [](muiObject* o) { muiTextListHandler(o, muiEventPress, 0, 0, 20); }},
    {"muiDrawTextList", bit(muiTextList), "text list", [](muiObject* o) { muiDrawTextList(o); }},
    {"muiAddPulldownEntry", bit(muiPulldown), "pulldown bar", [](muiObject* o) { muiAddPulldownEntry(o, "File", 1, 0); }},
    {"muiSetPulldownFollowsTop", bit(muiPulldown), "pulldown bar", [](muiObject* o) { muiSetPulldownFollowsTop(o, 1); }},
    {"muiAddPulldownMenuMaker", bit(muiPulldown), "pulldown bar", [](muiObject* o) { muiAddPulldownMenuMaker(o, "File", [] { return 1; }, 0); }},
    {"muiPulldownHandler", bit(muiPulldown), "pulldown bar", [](muiObject* o) { muiPulldownHandler(o, muiEventLocate, 0, 5, 5); }},
    {"muiDrawPulldown", bit(muiPulldown), "pulldown bar", [](muiObject* o) { muiDrawPulldown(o); }},
    {"muiResetRadioGroup", kRadios, "radio button", [](muiObject* o) { muiResetRadioGroup(o); }},
    {"muiDrawRadioButton", bit(muiRadioButton), "diamond radio button", [](muiObject* o) { muiDrawRadioButton(o); }},
    {"muiDrawTinyRadioButton", bit(muiTinyRadioButton), "tiny radio button", [](muiObject* o) { muiDrawTinyRadioButton(o); }},
    {"muiDrawRadioLabel", kRadios, "radio button", [](muiObject* o) { muiDrawRadioLabel(o); }},
    {"muiGetVSliderValue", bit(muiVSlider), "vertical slider", [](muiObject* o) { muiGetVSliderValue(o); }},
    {"muiGetHSliderValue", bit(muiHSlider), "horizontal slider", [](muiObject* o) { muiGetHSliderValue(o); }},
    {"muiSetVSliderValue", bit(muiVSlider), "vertical slider", [](muiObject* o) { muiSetVSliderValue(o, 0.5f); }},
    {"muiSetHSliderValue", bit(muiHSlider), "horizontal slider", [](muiObject* o) { muiSetHSliderValue(o, 0.5f); }},
    {"muiSetVSliderThumbHalf", bit(muiVSlider), "vertical slider", [](muiObject* o) { muiSetVSliderThumbHalf(o, 20); }},
    {"muiSetHSliderThumbHalf", bit(muiHSlider), "horizontal slider", [](muiObject* o) { muiSetHSliderThumbHalf(o, 20); }},
    {"muiSetVSliderStep", bit(muiVSlider), "vertical slider", [](muiObject* o) { muiSetVSliderStep(o, 5); }},
    {"muiSetHSliderStep", bit(muiHSlider), "horizontal slider", [](muiObject* o) { muiSetHSliderStep(o, 5); }},
    {"muiSetVSliderProportion", bit(muiVSlider), "vertical slider", [](muiObject* o) { muiSetVSliderProportion(o, 0.5, 0.0); }},
    {"muiSetHSliderProportion", bit(muiHSlider), "horizontal slider", [](muiObject* o) { muiSetHSliderProportion(o, 0.5, 0.0); }},
    {"vsliderhandler", bit(muiVSlider), "vertical slider", [](muiObject* o) { vsliderhandler(o, muiEventPress, 0, 15, 15); }},
    {"hsliderhandler", bit(muiHSlider), "horizontal slider", [](muiObject* o) { hsliderhandler(o, muiEventPress, 0, 15, 15); }},
    {"muiDrawVSlider", bit(muiVSlider), "vertical slider", [](muiObject* o) { muiDrawVSlider(o); }},
    {"muiDrawHSlider", bit(muiHSlider), "horizontal slider", [](muiObject* o) { muiDrawHSlider(o); }},
    {"muiDrawVSliderArrows", bit(muiVSlider), "vertical slider", [](muiObject* o) { muiDrawVSliderArrows(o); }},
    {"muiDrawHSliderArrows", bit(muiHSlider), "horizontal slider", [](muiObject* o) { muiDrawHSliderArrows(o); }},
};
// clang-format on

constexpr unsigned kAll = (1u << 10) - 1;

// The live diamond radio button that the muiLinkButtons rows link with: the newest of
// list 1, made beforehand by the test, so that no new object can take a freed one's place.
inline muiObject* partner() {
    for (muiCons* c = muiGetListCons(1); c; c = c->next)
        if (c->obj->type == muiRadioButton) return c->obj;
    return nullptr;
}

// The operations that take an object of any kind, and muiLinkButtons, whose kind check
// has a message of its own (tested with the radio buttons): their null and freed rows.
// clang-format off
inline const Case anyKind[] = {
    {"muiFreeObject", kAll, "", [](muiObject* o) { muiFreeObject(o); }},
    {"muiDrawObject", kAll, "", [](muiObject* o) { muiDrawObject(o); }},
    {"muiObjectContains", kAll, "", [](muiObject* o) { muiObjectContains(o, 1, 1); }},
    {"muiGetObjectBox", kAll, "", [](muiObject* o) { int b[4]; muiGetObjectBox(o, &b[0], &b[1], &b[2], &b[3]); }},
    {"muiSetCallback", kAll, "", [](muiObject* o) { muiSetCallback(o, nullptr); }},
    {"muiAddToUIList", kAll, "", [](muiObject* o) { muiAddToUIList(1, o); }},
    {"muiSetId", kAll, "", [](muiObject* o) { muiSetId(o, 1); }},
    {"muiGetId", kAll, "", [](muiObject* o) { muiGetId(o); }},
    {"muiSetUIList", kAll, "", [](muiObject* o) { muiSetUIList(o, 1); }},
    {"muiGetUIList", kAll, "", [](muiObject* o) { muiGetUIList(o); }},
    {"muiSetActive", kAll, "", [](muiObject* o) { muiSetActive(o, 1); }},
    {"muiGetActive", kAll, "", [](muiObject* o) { muiGetActive(o); }},
    {"muiSetEnable", kAll, "", [](muiObject* o) { muiSetEnable(o, 1); }},
    {"muiGetEnable", kAll, "", [](muiObject* o) { muiGetEnable(o); }},
    {"muiSetSelect", kAll, "", [](muiObject* o) { muiSetSelect(o, 1); }},
    {"muiGetSelect", kAll, "", [](muiObject* o) { muiGetSelect(o); }},
    {"muiSetLocate", kAll, "", [](muiObject* o) { muiSetLocate(o, 1); }},
    {"muiGetLocate", kAll, "", [](muiObject* o) { muiGetLocate(o); }},
    {"muiSetVisible", kAll, "", [](muiObject* o) { muiSetVisible(o, 1); }},
    {"muiGetVisible", kAll, "", [](muiObject* o) { muiGetVisible(o); }},
    {"muiLinkButtons", bit(muiRadioButton), "", [](muiObject* o) { muiLinkButtons(o, partner()); }},
    {"muiLinkButtons", bit(muiRadioButton), "", [](muiObject* o) { muiLinkButtons(partner(), o); }},
};
// clang-format on

// Every operation that takes an object, once.
inline std::vector<const Case*> everyOperation() {
    std::vector<const Case*> all;
    for (const Case& c : cases) all.push_back(&c);
    for (const Case& c : anyKind) all.push_back(&c);
    return all;
}

// The first kind an operation accepts.
inline muiObjectType firstAccepted(const Case& c) {
    for (muiObjectType t : all())
        if (c.accepted & bit(t)) return t;
    return muiButton;
}

// The operations that walk a UI list or a radio ring, each run on list 1 of a screen
// whose every kind has a live object at (10, 10) and up: a freed object of that list
// must be out of their reach. Events go through muiHandleEvent, as the window
// callbacks send them, over the objects' corner and over empty space.
struct Walk {
    const char* operation;
    void (*run)();
};

// The newest object of a kind in list 1.
inline muiObject* newestOf(muiObjectType type) {
    for (muiCons* c = muiGetListCons(1); c; c = c->next)
        if (c->obj->type == type) return c->obj;
    return nullptr;
}

// A completed left click handed to a button's handler, which takes a radio button's
// group step round its ring.
inline void clickHandler(muiObject* button) {
    const int x = button->xmin + 2, y = button->ymin + 2;
    buttonhandler(button, muiEventLocate, 0, x, y);
    buttonhandler(button, muiEventPress, 0, x, y);
    buttonhandler(button, muiEventRelease, 0, x, y);
}
// clang-format off
inline const Walk walks[] = {
    {"muiDrawUIList", [] { muiDrawUIList(1); }},
    {"muiLocateObject", [] { muiLocateObject(1, 15, 15); }},
    {"muiGetActiveTextbox", [] { muiGetActiveTextbox(); }},
    {"muiActivateTextbox", [] { muiActivateTextbox(newestOf(muiTextbox)); }},
    {"muiResetRadioGroup", [] {
         muiResetRadioGroup(newestOf(muiRadioButton));
         muiResetRadioGroup(newestOf(muiTinyRadioButton));
     }},
    {"buttonhandler", [] {
         clickHandler(newestOf(muiRadioButton));
         clickHandler(newestOf(muiTinyRadioButton));
     }},
    {"muiLinkButtons", [] {
         muiLinkButtons(newestOf(muiRadioButton), muiNewRadioButton(240, 10));
         muiLinkButtons(newestOf(muiTinyRadioButton), muiNewTinyRadioButton(240, 40));
     }},
    {"muiHandleEvent", [] {
         for (auto [x, y] : {std::pair{15, 15}, std::pair{280, 180}}) {
             muiHandleEvent(muiEventLocate, 0, x, y);
             muiHandleEvent(muiEventPress, 0, x, y);
             muiHandleEvent(muiEventDrag, 0, x + 5, y + 5);
             muiHandleEvent(muiEventRelease, 0, x + 5, y + 5);
             muiHandleEvent(muiEventMiddlePress, 0, x, y);
             muiHandleEvent(muiEventKey, 'a', x, y);
         }
     }},
};
// clang-format on

// The first kind an operation does not accept, for the cases run once.
inline muiObjectType firstWrong(const Case& c) {
    for (muiObjectType t : all())
        if (!(c.accepted & bit(t))) return t;
    return muiButton;
}

}  // namespace kinds
