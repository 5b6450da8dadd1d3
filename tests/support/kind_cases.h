// Every kind-specific operation of the toolkit with the kinds it accepts, for the
// kind-check tables of the test kit and of the library that programs link.
#pragma once

#include <string>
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
    {"muiGetTextboxString", bit(muiTextbox), "text box", [](muiObject* o) { muiGetTextboxString(o); }},
    {"muiSetTextboxString", bit(muiTextbox), "text box", [](muiObject* o) { muiSetTextboxString(o, "x"); }},
    {"muiClearTextbox", bit(muiTextbox), "text box", [](muiObject* o) { muiClearTextbox(o); }},
    {"muiActivateTextbox", bit(muiTextbox), "text box", [](muiObject* o) { muiActivateTextbox(o); }},
    {"muiTextboxHandler", bit(muiTextbox), "text box", [](muiObject* o) { muiTextboxHandler(o, muiEventKey, 'a', 0, 0); }},
    {"muiDrawTextbox", bit(muiTextbox), "text box", [](muiObject* o) { muiDrawTextbox(o); }},
    {"muiSetTextListStrings", bit(muiTextList), "text list", [](muiObject* o) { muiSetTextListStrings(o, strings); }},
    {"muiGetTextListSelection", bit(muiTextList), "text list", [](muiObject* o) { muiGetTextListSelection(o); }},
    {"muiSetTextListTop", bit(muiTextList), "text list", [](muiObject* o) { muiSetTextListTop(o, 0); }},
    {"muiSetTextListTopFraction", bit(muiTextList), "text list", [](muiObject* o) { muiSetTextListTopFraction(o, 0.5f); }},
    {"muiTextListHandler", bit(muiTextList), "text list", [](muiObject* o) { muiTextListHandler(o, muiEventPress, 0, 0, 20); }},
    {"muiDrawTextList", bit(muiTextList), "text list", [](muiObject* o) { muiDrawTextList(o); }},
    {"muiAddPulldownEntry", bit(muiPulldown), "pulldown bar", [](muiObject* o) { muiAddPulldownEntry(o, "File", 1, 0); }},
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

// The first kind an operation does not accept, for the cases run once.
inline muiObjectType firstWrong(const Case& c) {
    for (muiObjectType t : all())
        if (!(c.accepted & bit(t))) return t;
    return muiButton;
}

}  // namespace kinds
