// The real-window harness: Xvfb start and stop, program launch and reaping, window
// lookup and pixel reads through libX11, and input through xdotool.
#include "harness.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace e2e {

const char* const kTavora = TAVORA_BIN;
const char* const kTavoraSearch = TAVORA_SEARCH_BIN;
const char* const kTavoraUpdate = TAVORA_UPDATE_BIN;
const char* const kGallery = GALLERY_BIN;
const char* const kSourceDir = TAVORA_SOURCE_DIR;
const char* const kShotDir = E2E_SHOT_DIR;

namespace {

using Clock = std::chrono::steady_clock;
constexpr Duration kPoll = 10ms;
// How long a child is given to end after a signal before the next, harder one.
constexpr Duration kGrace = 2s;
// The longest a helper command (xdotool, xwininfo, import) may run.
constexpr Duration kCommandLimit = 30s;

// Whether the child ended within the time given; its wait status goes to *status.
bool reapWithin(pid_t pid, int* status, Duration patience) {
    auto deadline = Clock::now() + patience;
    for (;;) {
        pid_t r = waitpid(pid, status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD)) return true;  // ECHILD: reaped before
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(1ms);  // a child that has closed its output ends soon
    }
}

// Ends a child and reaps it without ever waiting long: it is given patience to end
// by itself, then (with term) SIGTERM and kGrace, then SIGKILL and kGrace. False only
// when even SIGKILL did not end it in time (a process stuck in the kernel), which is
// then left behind.
bool endChild(pid_t pid, int* status, Duration patience, bool term) {
    if (reapWithin(pid, status, patience)) return true;
    if (term) {
        ::kill(pid, SIGTERM);
        if (reapWithin(pid, status, kGrace)) return true;
    }
    ::kill(pid, SIGKILL);
    if (reapWithin(pid, status, kGrace)) return true;
    std::fprintf(stderr, "e2e: process %d did not end after SIGKILL; left behind\n",
                 static_cast<int>(pid));
    return false;
}

int exitCode(int st) { return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st); }

std::string makeTempDir(const char* prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
        std::perror("e2e: mkdtemp");
        std::abort();
    }
    return buf.data();
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// X calls on windows that vanish between two requests (a program that just ended,
// a menu just closed) fail with BadWindow; the default handler would end the test.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// This process's X server: started on first use, stopped at exit. A test process
// that dies takes its Xvfb with it (PR_SET_PDEATHSIG), so none is left behind.
struct XServer {
    pid_t pid = -1;
    std::string name;
    Display* dpy = nullptr;
    bool stopped = false;  // at exit: not started again
} server;

// The server is ended while this process is still its client. Closing the
// connection first would make the server reset, as it does when its last client
// leaves, and a SIGTERM that arrives during the reset can go unheeded; the close
// itself waits for the server's answer. The connection simply ends with the server.
void stopServer() {
    server.stopped = true;
    if (server.pid > 0) endChild(server.pid, nullptr, 0ms, true);
    server.pid = -1;
}

void startServer() {
    int fds[2];
    if (pipe(fds) != 0) {
        std::perror("e2e: pipe");
        std::abort();
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
               "-nolisten", "tcp", "+bs", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    // Xvfb writes the display number it took, then a newline, once it listens.
    std::string number;
    auto deadline = Clock::now() + 20s;
    while (Clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char c;
        if (read(fds[0], &c, 1) != 1) break;
        if (c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        std::fprintf(stderr, "e2e: Xvfb did not start (is the xvfb package installed?)\n");
        std::abort();
    }
    server.pid = pid;
    server.name = ":" + number;
    setenv("DISPLAY", server.name.c_str(), 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    XSetErrorHandler(ignoreXError);
    server.dpy = XOpenDisplay(server.name.c_str());
    if (!server.dpy) {
        std::fprintf(stderr, "e2e: cannot open display %s\n", server.name.c_str());
        std::abort();
    }
    std::atexit(stopServer);
}

Display* dpy() {
    display();
    return server.dpy;
}

// An X server hands each client a block of resource ids; a program's windows, its
// GLUT menus included, share the bits above the block (Xvfb's default of 256 clients
// gives each a block of 2^21 ids). freeglut sets no _NET_WM_PID without a window
// manager, so a program's windows are known by this base.
constexpr unsigned long kClientBits = ~0x1ffffful;

// The client bases of the windows that running programs have been given. The server
// hands a base out again once its client is gone, so a claim ends with its program.
std::vector<std::pair<unsigned long, const App*>>& claimedClients() {
    static std::vector<std::pair<unsigned long, const App*>> claimed;
    return claimed;
}

void releaseClaim(const App* app) {
    auto& claimed = claimedClients();
    claimed.erase(std::remove_if(claimed.begin(), claimed.end(),
                                 [&](const auto& c) { return c.second == app; }),
                  claimed.end());
}

bool isClaimed(unsigned long client) {
    for (const auto& c : claimedClients())
        if (c.first == client) return true;
    return false;
}

struct TopWindow {
    Window id;
    XWindowAttributes attr;
};

// The viewable children of the root window.
std::vector<TopWindow> topWindows() {
    std::vector<TopWindow> found;
    Window root = DefaultRootWindow(dpy()), parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy(), root, &root, &parent, &children, &count)) return found;
    for (unsigned i = 0; i < count; ++i) {
        TopWindow t{children[i], {}};
        if (!XGetWindowAttributes(dpy(), t.id, &t.attr)) continue;
        if (t.attr.map_state != IsViewable) continue;
        found.push_back(t);
    }
    if (children) XFree(children);
    return found;
}

uint8_t channel(unsigned long pixel, unsigned long mask) {
    if (!mask) return 0;
    int shift = 0;
    while (!(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return static_cast<uint8_t>(((pixel >> shift) & mask) * 255 / mask);
}

Rgb toRgb(const XImage* img, unsigned long pixel) {
    return {channel(pixel, img->red_mask), channel(pixel, img->green_mask),
            channel(pixel, img->blue_mask)};
}

void runXdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    int status = 0;
    run(args, &status);
}

}  // namespace

// ---------------------------------------------------------------- display and waiting

const char* display() {
    if (server.pid < 0 && !server.stopped) startServer();
    return server.name.c_str();
}

bool waitUntil(const std::function<bool()>& done, Duration timeout) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        if (done()) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kPoll);
    }
}

std::string run(const std::vector<std::string>& argv, int* status) {
    display();
    int fds[2];
    if (pipe(fds) != 0) return "";
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 1);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 2);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    // Read until the command closes its output, for kCommandLimit at most.
    std::string out;
    auto deadline = Clock::now() + kCommandLimit;
    bool closed = false;
    while (!closed && Clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[4096];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n > 0)
            out.append(buf, static_cast<size_t>(n));
        else
            closed = n == 0 || errno != EINTR;
    }
    close(fds[0]);
    if (!closed) std::fprintf(stderr, "e2e: %s ran too long; ended\n", argv[0].c_str());
    int st = 0;
    bool ended = endChild(pid, &st, closed ? kGrace : 0ms, true);
    if (status) *status = ended ? exitCode(st) : -1;
    return out;
}

// ---------------------------------------------------------------- shop directories

ShopDir::ShopDir() {
    if (path().empty()) {
        std::perror("e2e: mkdtemp");
        std::abort();
    }
}

std::string ShopDir::file(const std::string& name) const { return path() + "/" + name; }

void ShopDir::put(const std::string& name, const std::string& content) const {
    shopsupport::putBytes(file(name), content);
}

void ShopDir::copyIn(const std::string& source, const std::string& name) const {
    std::string target = file(name.empty() ? fs::path(source).filename().string() : name);
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
}

std::string ShopDir::read(const std::string& name) const {
    return shopsupport::fileBytes(file(name));
}

bool ShopDir::exists(const std::string& name) const { return fs::exists(file(name)); }

std::vector<std::string> ShopDir::list() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// ---------------------------------------------------------------- pixels

std::string toString(const Rgb& c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) +
           ")";
}

void PrintTo(const Rgb& c, std::ostream* os) { *os << toString(c); }

Rgb Snapshot::at(int x, int y) const {
    int row = height - 1 - y;
    if (x < 0 || x >= width || row < 0 || row >= height) return kBlack;
    return pixels[static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(x)];
}

bool Snapshot::sameRect(const Snapshot& other, int x1, int y1, int x2, int y2) const {
    for (int y = y1; y < y2; ++y)
        for (int x = x1; x < x2; ++x)
            if (at(x, y) != other.at(x, y)) return false;
    return true;
}

int Snapshot::count(const Rgb& colour, int x1, int y1, int x2, int y2) const {
    int n = 0;
    for (int y = y1; y < y2; ++y)
        for (int x = x1; x < x2; ++x) n += at(x, y) == colour;
    return n;
}

bool Snapshot::operator==(const Snapshot& o) const {
    return width == o.width && height == o.height && pixels == o.pixels;
}

// ---------------------------------------------------------------- programs in windows

App::App(const std::string& binary, const std::string& dir, const std::vector<std::string>& args) {
    display();
    ioDir_ = makeTempDir("tavora-io-");
    std::string cwd = dir;
    if (cwd.empty()) cwd = ownDir_ = makeTempDir("tavora-run-");
    std::string out = ioDir_ + "/stdout", err = ioDir_ + "/stderr";
    // E2E_PROGRAM_PRELOAD: libraries preloaded into the programs under test alone
    // (not into Xvfb or xdotool); the sanitizer run uses it.
    const char* preload = std::getenv("E2E_PROGRAM_PRELOAD");
    pid_ = fork();
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (preload && *preload) setenv("LD_PRELOAD", preload, 1);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        int in = open("/dev/null", O_RDONLY);
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(o, 1);
        dup2(e, 2);
        std::vector<char*> argv{const_cast<char*>(binary.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    // A new window is told apart from the others by arriving first, so each program
    // is given its window before the next one starts.
    waitForWindow();
}

App::~App() {
    // A failed test leaves a picture of the window behind for a person to look at.
    std::string name = failedTestName();
    if (!name.empty() && window_ && running()) {
        std::error_code ec;
        fs::create_directories(kShotDir, ec);
        std::string png = std::string(kShotDir) + "/" + name + ".png";
        if (screenshot(png)) std::fprintf(stderr, "e2e: window at failure: %s\n", png.c_str());
    }
    kill();
    releaseClaim(this);
    // A program built with the sanitizers reports what they found on its standard
    // error and ends; the test fails even if what it checked looked right.
    const std::string err = errorOutput();
    const char* const marks[] = {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                                 "runtime error:"};
    if (std::any_of(std::begin(marks), std::end(marks),
                    [&](const char* mark) { return err.find(mark) != std::string::npos; }))
        reportFault("the program under test reported a fault:\n" + err);
    std::error_code ec;
    fs::remove_all(ioDir_, ec);
    if (!ownDir_.empty()) fs::remove_all(ownDir_, ec);
}

bool App::waitForWindow(Duration timeout) {
    if (window_) return true;
    bool ended = false;
    bool found = waitUntil(
        [&] {
            for (const auto& t : topWindows()) {
                if (t.attr.override_redirect) continue;  // a GLUT menu
                unsigned long client = t.id & kClientBits;
                if (isClaimed(client)) continue;
                claimedClients().push_back({client, this});
                Window child;
                XTranslateCoordinates(dpy(), t.id, DefaultRootWindow(dpy()), 0, 0, &left_, &top_,
                                      &child);
                window_ = t.id;
                // With backing store the window keeps its own pixels where another
                // window covers it, so reads see this program even under another.
                XSetWindowAttributes set;
                set.backing_store = Always;
                XChangeWindowAttributes(dpy(), t.id, CWBackingStore, &set);
                XSync(dpy(), False);
                width_ = t.attr.width;
                height_ = t.attr.height;
                return true;
            }
            ended = !running();  // no use waiting for a program that is gone
            return ended;
        },
        timeout);
    return found && !ended;
}

WindowInfo App::info() const {
    WindowInfo w;
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", window_);
    std::istringstream in(run({"xwininfo", "-id", id}));
    std::string line;
    auto number = [](const std::string& l) { return std::atoi(l.substr(l.find(':') + 1).c_str()); };
    while (std::getline(in, line)) {
        if (line.find("xwininfo: Window id:") != std::string::npos) {
            size_t a = line.find('"'), b = line.rfind('"');
            if (a != std::string::npos && b > a) w.title = line.substr(a + 1, b - a - 1);
        } else if (line.find("Absolute upper-left X:") != std::string::npos) {
            w.x = number(line);
        } else if (line.find("Absolute upper-left Y:") != std::string::npos) {
            w.y = number(line);
        } else if (line.find("  Width:") == 0) {
            w.width = number(line);
        } else if (line.find("  Height:") == 0) {
            w.height = number(line);
        } else if (line.find("Map State:") != std::string::npos) {
            w.viewable = line.find("IsViewable") != std::string::npos;
        }
    }
    return w;
}

void App::raise() {
    XRaiseWindow(dpy(), window_);
    XSync(dpy(), False);
}

void App::toScreen(int x, int y, int* sx, int* sy) const {
    *sx = left_ + x;
    *sy = top_ + height_ - y;
}

void App::move(int x, int y) {
    int sx, sy;
    toScreen(x, y, &sx, &sy);
    runXdotool({"mousemove", std::to_string(sx), std::to_string(sy)});
}

void App::press(Button button) {
    runXdotool({"mousedown", std::to_string(static_cast<int>(button))});
}

void App::release(Button button) {
    runXdotool({"mouseup", std::to_string(static_cast<int>(button))});
}

void App::click(int x, int y, Button button) {
    int sx, sy;
    toScreen(x, y, &sx, &sy);
    std::string b = std::to_string(static_cast<int>(button));
    runXdotool({"mousemove", std::to_string(sx), std::to_string(sy), "mousedown", b, "mouseup", b});
}

void App::drag(int x0, int y0, int x1, int y1, int steps) {
    if (steps < 1) steps = 1;
    int sx, sy;
    toScreen(x0, y0, &sx, &sy);
    std::vector<std::string> args{"mousemove", std::to_string(sx), std::to_string(sy), "mousedown",
                                  "1"};
    for (int i = 1; i <= steps; ++i) {
        int px = sx, py = sy;
        toScreen(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, &sx, &sy);
        // A move to where the pointer already is still makes a motion event.
        if (sx == px && sy == py) continue;
        args.insert(args.end(), {"mousemove", std::to_string(sx), std::to_string(sy)});
    }
    args.insert(args.end(), {"mouseup", "1"});
    runXdotool(args);
}

void App::type(const std::string& text) {
    // No window manager gives focus here; keys go to the focus window.
    XSetInputFocus(dpy(), window_, RevertToPointerRoot, CurrentTime);
    XSync(dpy(), False);
    runXdotool({"type", "--delay", "5", "--", text});
}

bool bindKeysym(const std::string& name) {
    const KeySym sym = XStringToKeysym(name.c_str());
    if (sym == NoSymbol) return false;
    Display* d = dpy();
    int low = 0, high = 0;
    XDisplayKeycodes(d, &low, &high);
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(low), high - low + 1, &perCode);
    if (!map) return false;
    int spare = -1;
    for (int code = high; code >= low && spare < 0; --code) {
        bool empty = true, bound = false;
        for (int i = 0; i < perCode; ++i) {
            const KeySym s = map[(code - low) * perCode + i];
            empty = empty && s == NoSymbol;
            bound = bound || s == sym;
        }
        if (bound) {
            XFree(map);
            return true;
        }
        if (empty) spare = code;
    }
    XFree(map);
    if (spare < 0) return false;
    KeySym both[2] = {sym, sym};
    XChangeKeyboardMapping(d, spare, 2, both, 1);
    XSync(d, False);
    return true;
}

void App::key(const std::string& keys) {
    XSetInputFocus(dpy(), window_, RevertToPointerRoot, CurrentTime);
    XSync(dpy(), False);
    std::vector<std::string> args{"key", "--delay", "5"};
    std::istringstream in(keys);
    std::string k;
    while (in >> k) args.push_back(k);
    runXdotool(args);
}

namespace {

// A GLUT menu of the program whose window is `window`: an override-redirect window of
// the same X client.
bool findMenu(unsigned long window, TopWindow* menu) {
    for (const auto& t : topWindows())
        if (t.attr.override_redirect && (t.id & kClientBits) == (window & kClientBits)) {
            *menu = t;
            return true;
        }
    return false;
}

}  // namespace

bool App::menuShown() const {
    TopWindow menu{};
    return window_ && findMenu(window_, &menu);
}

bool App::openMenu(int barX) {
    int sx, sy;
    toScreen(barX, height_ - 12, &sx, &sy);
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Two moves make sure a motion event arrives, so the bar attaches the menu
        // before the press; the press then opens the menu instead of reaching a widget.
        runXdotool({"mousemove", std::to_string(sx + 1), std::to_string(sy), "mousemove",
                    std::to_string(sx), std::to_string(sy), "mousedown", "1"});
        const bool open = waitUntil([&] { return menuShown(); }, 1500ms);
        // The release lands on the menu's corner, which leaves the menu open.
        release();
        if (open) return true;
    }
    return false;
}

bool App::chooseMenu(int barX, int entry) {
    // freeglut lays its menus out in Helvetica 18: entries 25 pixels high inside a
    // 2-pixel border, the menu's top-left corner at the pointer.
    constexpr int kBorder = 2, kEntryHeight = 25;
    for (int attempt = 0; attempt < 3; ++attempt) {
        TopWindow menu{};
        if (!openMenu(barX) || !findMenu(window_, &menu)) continue;
        int entries = (menu.attr.height - 2 * kBorder) / kEntryHeight;
        if (entry < 0 || entry >= entries) {
            key("Escape");
            return false;
        }
        // While the button was held the main window had the pointer grabbed; the menu
        // lights an entry on motion over it, and a click then chooses the lit entry.
        int ex = menu.attr.x + menu.attr.width / 2;
        int ey = menu.attr.y + kBorder + kEntryHeight * entry + kEntryHeight / 2;
        runXdotool({"mousemove", std::to_string(ex), std::to_string(ey), "mousemove",
                    std::to_string(ex + 1), std::to_string(ey), "click", "1"});
        TopWindow still{};
        return waitUntil([&] { return !findMenu(window_, &still) || !running(); }, 2s);
    }
    return false;
}

Snapshot App::snapshot() const {
    Snapshot s;
    if (!window_) return s;
    XImage* img = XGetImage(dpy(), window_, 0, 0, static_cast<unsigned>(width_),
                            static_cast<unsigned>(height_), AllPlanes, ZPixmap);
    if (!img) return s;
    s.width = width_;
    s.height = height_;
    s.pixels.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_));
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            unsigned long p = XGetPixel(img, x, y);
            s.pixels[static_cast<size_t>(y) * static_cast<size_t>(width_) +
                     static_cast<size_t>(x)] = toRgb(img, p);
        }
    XDestroyImage(img);
    return s;
}

Rgb App::pixel(int x, int y) const {
    if (!window_ || x < 0 || y < 0 || x >= width_ || y >= height_) return kBlack;
    XImage* img = XGetImage(dpy(), window_, x, height_ - 1 - y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return kBlack;
    Rgb c = toRgb(img, XGetPixel(img, 0, 0));
    XDestroyImage(img);
    return c;
}

bool App::waitForPixel(int x, int y, const Rgb& colour, Duration timeout) const {
    return waitUntil([&] { return pixel(x, y) == colour; }, timeout);
}

bool App::waitForChange(const Snapshot& before, Duration timeout) const {
    return waitUntil([&] { return !(snapshot() == before); }, timeout);
}

bool App::settle(Duration quiet, Duration timeout) const {
    Snapshot last = snapshot();
    auto stableSince = Clock::now();
    return waitUntil(
        [&] {
            Snapshot now = snapshot();
            if (!(now == last)) {
                last = std::move(now);
                stableSince = Clock::now();
                return false;
            }
            return Clock::now() - stableSince >= quiet;
        },
        timeout);
}

bool App::screenshot(const std::string& pngPath) const {
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", window_);
    int status = 0;
    run({"import", "-window", id, pngPath}, &status);
    return status == 0;
}

std::string App::output() const { return slurp(ioDir_ + "/stdout"); }

std::string App::errorOutput() const { return slurp(ioDir_ + "/stderr"); }

bool App::nextLine(std::string* line, Duration timeout) {
    return waitUntil(
        [&] {
            std::string all = output();
            size_t end = all.find('\n', readPos_);
            if (end == std::string::npos) return false;
            *line = all.substr(readPos_, end - readPos_);
            readPos_ = end + 1;
            return true;
        },
        timeout);
}

bool App::waitForLine(const std::string& text, Duration timeout) {
    auto deadline = Clock::now() + timeout;
    std::string line;
    for (;;) {
        auto left = std::chrono::duration_cast<Duration>(deadline - Clock::now());
        if (left < Duration(0) || !nextLine(&line, left)) return false;
        if (line.find(text) != std::string::npos) return true;
    }
}

void App::skipOutput() { readPos_ = output().size(); }

bool App::reap() {
    if (status_ >= 0) return true;
    if (pid_ <= 0) return true;
    int st = 0;
    if (waitpid(pid_, &st, WNOHANG) != pid_) return false;
    status_ = exitCode(st);
    releaseClaim(this);
    return true;
}

bool App::running() { return !reap(); }

int App::waitExit(Duration timeout) {
    if (!waitUntil([&] { return reap(); }, timeout)) return -1;
    return status_;
}

void App::kill() {
    if (pid_ <= 0 || reap()) return;
    int st = 0;
    // A program that SIGKILL cannot end in time is left behind rather than waited for.
    status_ = endChild(pid_, &st, 0ms, false) ? exitCode(st) : 128 + SIGKILL;
    releaseClaim(this);
}

}  // namespace e2e
