// Real-window test harness: a private Xvfb per test process, programs launched in
// temporary shop directories, driven with xdotool and read back pixel by pixel.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "shop_support.h"

namespace e2e {

using namespace std::chrono_literals;
using Duration = std::chrono::milliseconds;

// ---------------------------------------------------------------- programs under test

extern const char* const kTavora;        // path of the built `tavora`
extern const char* const kTavoraSearch;  // path of the built `tavora_search`
extern const char* const kTavoraUpdate;  // path of the built `tavora_update`
extern const char* const kGallery;       // path of the built `gallery`
extern const char* const kSourceDir;     // top of the source tree (for shipped data files)
extern const char* const kShotDir;       // where a failed test's window is saved as a PNG

// ---------------------------------------------------------------- display and waiting

const char* display();  // starts this process's Xvfb on first use; DISPLAY is set for children
bool waitUntil(const std::function<bool()>& done, Duration timeout = 5s);  // polls until true

// ---------------------------------------------------------------- shop directories

// A fresh temporary directory, removed with all it holds when the object goes.
class ShopDir {
public:
    ShopDir();

    const std::string& path() const { return dir_.path(); }
    std::string file(const std::string& name) const;                      // path of a file in it
    void put(const std::string& name, const std::string& content) const;  // writes a file
    void copyIn(const std::string& source, const std::string& name = "") const;  // copies a file
    std::string read(const std::string& name) const;  // whole file; "<none>" when missing
    bool exists(const std::string& name) const;
    std::vector<std::string> list() const;  // file names, sorted

private:
    shopsupport::TempDir dir_{"tavora-shop"};
};

// ---------------------------------------------------------------- pixels

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb& o) const { return !(*this == o); }
};
std::string toString(const Rgb& c);            // "(r, g, b)"
void PrintTo(const Rgb& c, std::ostream* os);  // for GoogleTest messages

// The toolkit's palette, n out of 255.
constexpr Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255}, kLightGray{214, 214, 214},
    kGray{170, 170, 170}, kMediumGray{132, 132, 132}, kDarkGray{85, 85, 85},
    kDarkestGray{40, 40, 40}, kBlue{0, 0, 255}, kLavender{113, 113, 198}, kRose{198, 113, 113},
    kYellow{255, 255, 0}, kSlate{71, 114, 114}, kTeal{56, 199, 199}, kPaleCyan{128, 255, 255},
    kBackground = kLightGray;

// One capture of a window's client area. Pixels are addressed as GL addresses them:
// at(x, y) is the pixel whose lower-left corner is (x, y), y counted from the bottom row.
// The pointer at toolkit point (x, y) is over pixel (x, y - 1); Mesa draws a line
// through the point (x, y) into pixel (x - 1, y - 1); glRecti(x1, y1, x2, y2) fills
// the pixels from (x1, y1) to (x2 - 1, y2 - 1).
struct Snapshot {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;  // top row first, as the X server sends them

    Rgb at(int x, int y) const;  // black outside the window
    bool sameRect(const Snapshot& other, int x1, int y1, int x2, int y2) const;  // [x1,x2)x[y1,y2)
    int count(const Rgb& colour, int x1, int y1, int x2, int y2) const;  // pixels of that colour
    bool operator==(const Snapshot& o) const;
};

// ---------------------------------------------------------------- programs in windows

enum class Button { left = 1, middle = 2, right = 3 };

struct WindowInfo {  // as xwininfo reports it
    std::string title;
    int x = 0, y = 0;  // absolute upper-left corner of the client area
    int width = 0, height = 0;
    bool viewable = false;
};

// One running program with its window. Pointer coordinates are the toolkit's: origin at
// the bottom-left of the client area, y upwards (screen y = window top + height - y).
class App {
public:
    // Starts the binary in dir (a private temporary directory when empty) with DISPLAY
    // set to this process's Xvfb, and waits up to 10 s for its window, so that programs
    // started one after another each get their own; standard output and error go to
    // files it reads back.
    explicit App(const std::string& binary, const std::string& dir = "",
                 const std::vector<std::string>& args = {});
    ~App();  // kills the program if it still runs; after a failed test, saves a screenshot
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    bool waitForWindow(Duration timeout = 10s);  // its top-level window is mapped (assert this)
    pid_t pid() const { return pid_; }
    unsigned long window() const { return window_; }  // X window id, 0 before the window shows
    int width() const { return width_; }
    int height() const { return height_; }
    WindowInfo info() const;  // title, position and size, read with xwininfo
    void raise();             // puts the window above the others (no window manager here)

    // Input, through xdotool. A pressed button stays down until release().
    void move(int x, int y);
    void press(Button button = Button::left);
    void release(Button button = Button::left);
    void click(int x, int y, Button button = Button::left);    // move, press, release
    void drag(int x0, int y0, int x1, int y1, int steps = 8);  // press, up to steps moves, release
    void type(const std::string& text);  // characters, as typed on the keyboard
    void key(const std::string& keys);   // xdotool key names: "Return", "BackSpace", "ctrl+u"

    // Opens the GLUT menu of the pulldown bar's entry under toolkit x = barX and chooses
    // its entry (0 the first); true once the menu has closed. False when none opened.
    bool chooseMenu(int barX, int entry);
    // Opens that GLUT menu and leaves it open; true once it shows.
    bool openMenu(int barX);
    bool menuShown() const;                     // a GLUT menu of this program is on the screen
    static constexpr int kFileX = 20;           // "File", the bar's first entry
    int aboutX() const { return width_ - 30; }  // "About", the help entry at the right end

    // Pixels: the window's own, even where another window covers it (each program's
    // window gets backing store). Input goes to the window on top: raise() first.
    Snapshot snapshot() const;      // the whole client area, now
    Rgb pixel(int x, int y) const;  // one pixel, GL addressing as Snapshot::at
    bool waitForPixel(int x, int y, const Rgb& colour, Duration timeout = 5s) const;
    bool waitForChange(const Snapshot& before, Duration timeout = 5s) const;  // any pixel differs
    bool settle(Duration quiet = 150ms, Duration timeout = 5s) const;         // unchanged for quiet
    bool screenshot(const std::string& pngPath) const;  // for a person to look at (import)

    // Output and end.
    std::string output() const;                               // all of standard output so far
    std::string errorOutput() const;                          // all of standard error so far
    bool nextLine(std::string* line, Duration timeout = 5s);  // the next unread stdout line
    bool waitForLine(const std::string& text, Duration timeout = 5s);  // skips to a line holding it
    void skipOutput();                    // marks everything printed so far as read
    bool running();                       // not yet ended
    int waitExit(Duration timeout = 5s);  // exit status; 128+signal if killed; -1 on timeout
    void kill();                          // SIGKILL and reap, waiting 2 s at most

private:
    void toScreen(int x, int y, int* sx, int* sy) const;
    bool reap();  // true once the program has ended and been reaped

    pid_t pid_ = -1;
    int status_ = -1;  // once reaped
    unsigned long window_ = 0;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    std::string ioDir_;
    std::string ownDir_;  // the temporary working directory when none was given
    size_t readPos_ = 0;  // how much of standard output nextLine has handed out
};

// Puts the key symbol (an X name: "ecircumflex") on a spare key code of this process's
// Xvfb for good, so that xdotool types it with a key the program already knows instead
// of a key code it maps for a moment, which a program may read after the mapping is
// gone. True when the symbol has a key.
bool bindKeysym(const std::string& name);

// Runs a command (no shell) and returns its standard output; status in *status if given.
std::string run(const std::vector<std::string>& argv, int* status = nullptr);

// "Suite.Test" of the running GoogleTest test once it has failed, else "" (harness_gtest.cpp).
std::string failedTestName();
// Fails the running GoogleTest test with the message (harness_gtest.cpp).
void reportFault(const std::string& message);

}  // namespace e2e
