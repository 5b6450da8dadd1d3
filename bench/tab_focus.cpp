// Tab among many text boxes: the time the toolkit takes for one Tab in a list of
// N boxes (1,000 to 20,000), beside a floor that walks the same list's cells once,
// finding the focused box and moving the focus on, the least any Tab must do.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "toolkit.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRuns = 7;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The floor: one walk of the list, newest first, that notes the box after the focused
// one in creation order (the one met just before it) and moves the flag there.
void floorTab(int list) {
    muiObject* newer = nullptr;
    muiObject* oldest = nullptr;
    muiObject* focused = nullptr;
    muiObject* next = nullptr;
    for (muiCons* c = muiGetListCons(list); c; c = c->next) {
        muiObject* obj = c->obj;
        if (obj->type != muiTextbox) continue;
        if (obj->active) {
            focused = obj;
            next = newer;
        }
        newer = obj;
        oldest = obj;
    }
    if (!focused) {
        if (oldest) oldest->active = 1;
        return;
    }
    focused->active = 0;
    (next ? next : oldest)->active = 1;
}

// Milliseconds per Tab over tabs presses, the median of kRuns runs.
template <typename Tab>
double millisPerTab(int tabs, Tab tab) {
    std::vector<double> runs;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = Clock::now();
        for (int i = 0; i < tabs; ++i) tab();
        runs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count() /
                       tabs);
    }
    return median(runs);
}

}  // namespace

int main() {
    std::printf(
        "Tab among N text boxes of one list (a push button after every tenth box),\n"
        "milliseconds per Tab, median of %d runs\n",
        kRuns);
    std::printf("%8s %12s %12s %8s\n", "boxes", "toolkit", "floor", "ratio");
    double largest = 0;
    for (int boxes : {1000, 5000, 10000, 20000}) {
        muiResetToolkit();
        muiNewUIList(1);
        for (int i = 0; i < boxes; ++i) {
            muiNewTextbox(10, 200, 10 + (i % 40) * 30);
            if (i % 10 == 9) muiNewButton(220, 300, 10, 40);
        }
        const int tabs = std::max(20, 2000000 / boxes);
        const double toolkit =
            millisPerTab(tabs, [] { muiHandleEvent(muiEventKey, muiKeyTab, 0, 0); });
        const double floor = millisPerTab(tabs, [] { floorTab(1); });
        std::printf("%8d %12.4f %12.4f %8.2f\n", boxes, toolkit, floor, toolkit / floor);
        largest = toolkit;
    }
    std::printf("20,000 boxes: %.3f ms a Tab (target < 1 ms): %s\n", largest,
                largest < 1.0 ? "met" : "missed");
    return 0;
}
