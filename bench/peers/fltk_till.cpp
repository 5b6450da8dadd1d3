// The till's start screen in FLTK 1.3, a peer of tavora in the window benchmarks: the
// same window (348 x 460 at 10, 20, same title), the same 16 widgets with the same
// texts in the same places (FLTK counts y from the top), drawn with Xlib into a
// double-buffered window. The two buttons change colour under the pointer, as
// tavora's do, so that a move on and off one redraws in both. Each flush of the
// window counts as a frame in the counter file named by TAVORA_BENCH_FRAMES, if set.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Bar.H>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

namespace {

constexpr int kHeight = 460;

// The About menu's entries, as tavora's (a space stands for its blank line).
const char* const kAboutLines[] = {
    "Tavora Bookstore System by the Tavora company", " ",
    "Project manager: Tavora project lead",          "Group members  : Tavora developers",
    "                           : Tavora designers", "                           : Tavora testers",
    "                           : Tavora support",
};

std::atomic<unsigned long>* mapCounter() {
    const char* path = std::getenv("TAVORA_BENCH_FRAMES");
    if (!path) return nullptr;
    const int fd = open(path, O_RDWR);
    if (fd < 0) return nullptr;
    void* p = mmap(nullptr, sizeof(std::atomic<unsigned long>), PROT_READ | PROT_WRITE, MAP_SHARED,
                   fd, 0);
    close(fd);
    return p == MAP_FAILED ? nullptr : static_cast<std::atomic<unsigned long>*>(p);
}

class CountedWindow : public Fl_Double_Window {
public:
    using Fl_Double_Window::Fl_Double_Window;
    void flush() override {
        Fl_Double_Window::flush();
        if (counter_) counter_->fetch_add(1);
    }

private:
    std::atomic<unsigned long>* counter_ = mapCounter();
};

// A push button that lights up while the pointer is over it.
class HoverButton : public Fl_Button {
public:
    HoverButton(int x, int y, int w, int h, const char* label) : Fl_Button(x, y, w, h, label) {
        color(fl_rgb_color(170, 170, 170));
        labelsize(12);
    }
    int handle(int event) override {
        if (event == FL_ENTER || event == FL_LEAVE) {
            color(event == FL_ENTER ? fl_rgb_color(128, 255, 255) : fl_rgb_color(170, 170, 170));
            redraw();
            return 1;
        }
        return Fl_Button::handle(event);
    }
};

// A box given as the toolkit gives it: left, right, bottom and top, y from the bottom.
struct Box {
    int xmin, xmax, ymin, ymax;
    int x() const { return xmin; }
    int y() const { return kHeight - ymax; }
    int w() const { return xmax - xmin; }
    int h() const { return ymax - ymin; }
};

void label(int x, int baseline, const char* text, bool bold = false) {
    auto* box = new Fl_Box(x, kHeight - baseline - 13, 200, 16, text);
    box->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    box->labelsize(12);
    if (bold) box->labelfont(FL_HELVETICA_BOLD);
}

Fl_Input* textbox(const Box& b) {
    auto* in = new Fl_Input(b.x(), b.y(), b.w(), b.h());
    in->color(fl_rgb_color(198, 113, 113));
    in->textsize(12);
    return in;
}

Fl_Browser* textList(const Box& b) {
    auto* list = new Fl_Browser(b.x(), b.y(), b.w(), b.h());
    list->color(fl_rgb_color(170, 170, 170));
    list->textsize(12);
    return list;
}

void exitChosen(Fl_Widget*, void*) { std::exit(EXIT_SUCCESS); }

}  // namespace

int main(int argc, char** argv) {
    Fl::background(214, 214, 214);
    auto* window = new CountedWindow(10, 20, 348, kHeight, "Tavora Bookstore System");
    auto* bar = new Fl_Menu_Bar(3, 3, 342, 20);
    bar->textsize(12);
    bar->color(fl_rgb_color(170, 170, 170));
    bar->add("File/Exit", 0, exitChosen);
    for (const char* line : kAboutLines) bar->add((std::string("About/") + line).c_str());
    label(10, 415, "Point of sales", true);
    label(10, 380, "Item ID");
    textbox({10, 150, 345, 370});
    label(10, 332, "Quantity");
    textbox({10, 150, 300, 325});
    label(10, 275, "Book Name");
    textList({10, 340, 245, 268});
    label(10, 230, "Price (RM)");
    textList({10, 150, 200, 223});
    label(170, 230, "Quantity left");
    textList({170, 310, 200, 223});
    label(10, 183, "Total (RM):");
    textList({10, 250, 137, 177});
    new HoverButton(10, kHeight - 90, 140, 25, "Verify Book name");
    new HoverButton(10, kHeight - 55, 140, 25, "Total");
    window->end();
    window->show(argc, argv);
    return Fl::run();
}
