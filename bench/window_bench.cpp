// The window benchmarks, run on the X server named by DISPLAY: start-up to the first
// drawn widget pixel and peak resident memory, CPU time and frames per pointer move
// (the program's and the X server's), and CPU used while idle, each program beside two
// floors and two peers measured in the same run: the clear-only minimal freeglut
// program, the same-pixels program that draws tavora's start screen with plain GL
// (checked byte for byte against tavora's window before it is reported against), and
// the same screen in FLTK and in Dear ImGui. Every GL program's frames are counted by
// the preloaded bench/framecount, the FLTK peer counts its own. With --only threads it
// measures the three programs with Mesa's software renderer on worker threads (as many
// as the machine has cores) and on none. bench/run-window-benches.sh starts the X
// server and passes the programs.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// What the benchmark runs: a program with its arguments and its window's size.
struct Program {
    std::string name;
    std::string path;
    std::vector<std::string> args;
    int width, height;
    std::vector<std::pair<std::string, std::string>> env = {};  // set in its environment
    // Start-up ends at the first pixel of the till's Item ID box on screen; without the
    // box, at the first pixel of the window's background.
    bool tillScreen = false;
};

struct Options {
    std::string shop;  // copied afresh for every start, so no run sees another's files
    std::string minimal, samePixels, samePixelsScript, frameCounter, tavora, search, update;
    std::string fltk, imgui;  // the peers; empty when not built
    pid_t server = 0;         // the X server, whose CPU is counted beside the program's
    int runs = 15;
    int moveRuns = 5;
    int moves = 2000;
    int moveIntervalUs = 2000;
    int settleUs = 10000;  // wait-for-frame mode: how long a move waits for a frame
    double idleSeconds = 5;
    std::string only;   // "startup", "motion", "idle" or "threads"; empty for all but threads
    std::string mode;   // motion: "free", "wait", or empty for both
    std::string kinds;  // motion: the kinds of moves run, e.g. "sweep,toggle"; empty for all
};

Display* dpy = nullptr;

[[noreturn]] void die(const std::string& message) {
    std::fprintf(stderr, "window_bench: %s\n", message.c_str());
    std::exit(1);
}

int ignoreXError(Display*, XErrorEvent*) { return 0; }  // windows may go at any time

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void sleepFor(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// CPU seconds the process has used, all its threads together (/proc/PID/stat).
double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 2));  // from field 3, the state
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The same to the nanosecond, from the process's CPU clock: /proc counts in ticks of
// 10 ms, a few ticks over a run of moves that cost tens of microseconds each. Falls
// back to /proc where the clock can't be read.
double preciseCpuSeconds(pid_t pid) {
    clockid_t clock;
    timespec t{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &t) != 0)
        return cpuSeconds(pid);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Peak resident memory in MiB (VmHWM of /proc/PID/status).
double peakMiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// A fresh copy of the demo shop in a new temporary directory.
std::string freshShop(const std::string& shop) {
    char tmpl[] = "/tmp/tavora-bench-XXXXXX";
    if (!mkdtemp(tmpl)) die("cannot make a temporary directory");
    for (const auto& entry : fs::directory_iterator(shop))
        fs::copy_file(entry.path(), fs::path(tmpl) / entry.path().filename());
    return tmpl;
}

// One running program and its top-level window.
class Running {
public:
    Running(const Program& program, const Options& options) : dir_(freshShop(options.shop)) {
        mapFrameCounter();
        Window root = DefaultRootWindow(dpy);
        XSelectInput(dpy, root, SubstructureNotifyMask);
        XSync(dpy, True);  // drop the notices of earlier runs
        start_ = Clock::now();
        pid_ = fork();
        if (pid_ < 0) die("fork failed");
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (chdir(dir_.c_str()) != 0) _exit(126);
            setenv("LD_PRELOAD", options.frameCounter.c_str(), 1);
            setenv("TAVORA_BENCH_FRAMES", countPath_.c_str(), 1);
            for (const auto& [name, value] : program.env) setenv(name.c_str(), value.c_str(), 1);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            std::vector<char*> argv{const_cast<char*>(program.path.c_str())};
            for (const auto& a : program.args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        waitForWindow(program);
    }

    ~Running() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        waitForWindowGone();
        munmap(frames_, sizeof *frames_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
        fs::remove(countPath_, ec);
    }

    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    pid_t pid() const { return pid_; }
    Window window() const { return window_; }
    double firstFrameSeconds() const { return firstFrame_; }
    unsigned long frames() const { return frames_->load(); }  // swaps so far

    // Waits until the program has used no CPU for the quiet time (within limit).
    void waitIdle(double quiet = 0.3, double limit = 10) const {
        const auto start = Clock::now();
        double last = cpuSeconds(pid_);
        auto lastChange = Clock::now();
        while (secondsSince(lastChange) < quiet && secondsSince(start) < limit) {
            sleepFor(0.02);
            const double now = cpuSeconds(pid_);
            if (now != last) {
                last = now;
                lastChange = Clock::now();
            }
        }
    }

private:
    // A counter of the program's swaps, in a file of its own that framecount maps too.
    void mapFrameCounter() {
        char tmpl[] = "/tmp/tavora-frames-XXXXXX";
        const int fd = mkstemp(tmpl);
        if (fd < 0) die("cannot make the frame counter's file");
        countPath_ = tmpl;
        if (ftruncate(fd, sizeof(std::atomic<unsigned long>)) != 0)
            die("cannot size " + countPath_);
        void* p = mmap(nullptr, sizeof(std::atomic<unsigned long>), PROT_READ | PROT_WRITE,
                       MAP_SHARED, fd, 0);
        close(fd);
        if (p == MAP_FAILED) die("cannot map " + countPath_);
        frames_ = static_cast<std::atomic<unsigned long>*>(p);
    }

    // The first top-level window mapped after the start is the program's (one program
    // runs at a time; GLUT menus are override-redirect and map only when opened). Its
    // first frame is on screen when a pixel of it is no longer black: the X server runs
    // with a black root window, and every program here clears to grey. On the till's
    // screen the pixel watched is inside the Item ID box, which must also differ from
    // the background grey: an X server paints a window's background before any drawing.
    void waitForWindow(const Program& program) {
        const auto start = Clock::now();
        while (!window_) {
            while (XPending(dpy)) {
                XEvent event;
                XNextEvent(dpy, &event);
                if (event.type == MapNotify && !event.xmap.override_redirect)
                    window_ = event.xmap.window;
            }
            if (!window_) {
                if (secondsSince(start) > 10) die(program.name + " showed no window");
                pollOrExit(program);
            }
        }
        // The background left of every widget, or the middle of the Item ID box.
        const int x = program.tillScreen ? 80 : 3;
        const int y = program.tillScreen ? 103 : program.height / 2;
        const unsigned long background = 0xd6d6d6;  // 214, 214, 214
        for (;;) {
            XImage* image = XGetImage(dpy, window_, x, y, 1, 1, AllPlanes, ZPixmap);
            const unsigned long pixel = image ? XGetPixel(image, 0, 0) & 0xffffff : 0;
            if (image) XDestroyImage(image);
            if (pixel != 0 && !(program.tillScreen && pixel == background)) break;
            if (secondsSince(start) > 10) die(program.name + " drew no frame");
            pollOrExit(program);
        }
        firstFrame_ = secondsSince(start_);
    }

    void pollOrExit(const Program& program) const {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) die(program.name + " ended at start-up");
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }

    void waitForWindowGone() {
        const auto start = Clock::now();
        while (secondsSince(start) < 5) {
            while (XPending(dpy)) {
                XEvent event;
                XNextEvent(dpy, &event);
                if ((event.type == DestroyNotify && event.xdestroywindow.window == window_) ||
                    (event.type == UnmapNotify && event.xunmap.window == window_))
                    return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::string dir_;
    std::string countPath_;
    std::atomic<unsigned long>* frames_ = nullptr;
    pid_t pid_ = -1;
    Window window_ = 0;
    Clock::time_point start_;
    double firstFrame_ = 0;
};

// Parks the pointer far from every window, so that no program sees it.
void parkPointer() {
    XWarpPointer(dpy, None, DefaultRootWindow(dpy), 0, 0, 0, 0,
                 DisplayWidth(dpy, DefaultScreen(dpy)) - 1,
                 DisplayHeight(dpy, DefaultScreen(dpy)) - 1);
    XSync(dpy, False);
}

// ---------------------------------------------------------------- the table

struct Row {
    std::string measure, program, floorName;
    double value, floor;
    std::string unit, target;  // no target: a row for reading only
    bool met;
};

void printRows(const std::vector<Row>& rows) {
    std::printf("\n%-34s %-14s %13s %-18s %13s %6s  %-24s %s\n", "measure", "program", "median",
                "floor", "floor median", "ratio", "target", "");
    for (const auto& r : rows) {
        char value[32], floor[32], ratio[16];
        std::snprintf(value, sizeof value, "%.3f %s", r.value, r.unit.c_str());
        std::snprintf(floor, sizeof floor, "%.3f %s", r.floor, r.unit.c_str());
        if (r.floor > 0)
            std::snprintf(ratio, sizeof ratio, "%.3f", r.value / r.floor);
        else
            std::snprintf(ratio, sizeof ratio, "-");
        if (r.floorName.empty()) floor[0] = ratio[0] = '\0';
        std::printf("%-34s %-14s %13s %-18s %13s %6s  %-24s %s\n", r.measure.c_str(),
                    r.program.c_str(), value, r.floorName.c_str(), floor, ratio,
                    r.target.empty() ? "(for reading)" : r.target.c_str(),
                    r.target.empty() ? ""
                    : r.met          ? "met"
                                     : "MISSED");
    }
    std::fflush(stdout);
}

const char* const kClearOnly = "clear-only floor";
const char* const kSamePixels = "same-pixels floor";

Program tavoraOf(const Options& o) { return {"tavora", o.tavora, {}, 348, 460, {}, true}; }

// The peers, when built.
std::vector<Program> peersOf(const Options& o) {
    std::vector<Program> peers;
    if (!o.fltk.empty()) peers.push_back({"FLTK", o.fltk, {}, 348, 460, {}, true});
    if (!o.imgui.empty()) peers.push_back({"Dear ImGui", o.imgui, {}, 348, 460, {}, true});
    return peers;
}

Program minimalFor(const Options& o, const Program& p, int x, int y, bool text = false) {
    Program m{text ? "minimal --text" : kClearOnly, o.minimal, {}, p.width, p.height};
    if (text) m.args.push_back("--text");
    for (int v : {p.width, p.height, x, y}) m.args.push_back(std::to_string(v));
    return m;
}

// tavora with every string drawn by glBitmap, the toolkit's fallback path.
Program bitmapTavoraOf(const Options& o) {
    Program p = tavoraOf(o);
    p.name = "tavora glBitmap";
    p.env = {{"TAVORA_TEXT_PATH", "bitmap"}};
    return p;
}

// tavora with every primitive drawn at once, the toolkit's unbatched path.
Program immediateTavoraOf(const Options& o) {
    Program p = tavoraOf(o);
    p.name = "tavora immediate";
    p.env = {{"TAVORA_DRAW_PATH", "immediate"}};
    return p;
}

Program samePixelsOf(const Options& o) {
    return {kSamePixels, o.samePixels, {o.samePixelsScript}, 348, 460, {}, true};
}

// The window's pixels as the X server holds them.
std::vector<char> windowBytes(const Running& r, const Program& p) {
    XImage* image = XGetImage(dpy, r.window(), 0, 0, p.width, p.height, AllPlanes, ZPixmap);
    if (!image) return {};
    std::vector<char> bytes(image->data,
                            image->data + static_cast<size_t>(image->bytes_per_line) * p.height);
    XDestroyImage(image);
    return bytes;
}

// Whether the same-pixels floor's window is byte for byte tavora's start screen; a
// floor that is not is never reported against.
bool samePixelsChecked(const Options& o) {
    static int checked = -1;
    if (checked >= 0) return checked == 1;
    std::vector<char> shots[2];
    const Program programs[2] = {tavoraOf(o), samePixelsOf(o)};
    for (int i = 0; i < 2; ++i) {
        Running r(programs[i], o);
        parkPointer();
        r.waitIdle(0.3, 5);
        shots[i] = windowBytes(r, programs[i]);
    }
    size_t differing =
        shots[0].size() == shots[1].size() ? 0 : std::max(shots[0].size(), size_t{1});
    for (size_t i = 0; differing == 0 && i < shots[0].size(); ++i)
        differing += shots[0][i] != shots[1][i];
    if (!shots[0].empty() && shots[0] == shots[1]) {
        std::printf(
            "same-pixels floor: its window is byte for byte tavora's start screen (%zu bytes)\n",
            shots[0].size());
        checked = 1;
    } else {
        std::printf(
            "same-pixels floor: its window differs from tavora's start screen; "
            "no figure is reported against it\n");
        checked = 0;
    }
    std::fflush(stdout);
    return checked == 1;
}

// ---------------------------------------------------------------- start-up and memory

void startupBench(const Options& o, std::vector<Row>* rows) {
    struct Series {
        Program program;
        std::vector<Program> floors;  // floors with targets first, then one for reading
    };
    const Program tavora = tavoraOf(o);
    const Program search{"tavora_search", o.search, {}, 387, 545};
    const Program update{"tavora_update", o.update, {}, 320, 500};
    const bool same = samePixelsChecked(o);
    std::vector<Program> tavoraFloors{minimalFor(o, tavora, 10, 20)};
    if (same) tavoraFloors.push_back(samePixelsOf(o));
    tavoraFloors.push_back(minimalFor(o, tavora, 10, 20, true));
    for (const Program& peer : peersOf(o)) tavoraFloors.push_back(peer);
    tavoraFloors.push_back(immediateTavoraOf(o));
    Program captured = tavoraOf(o);  // its atlas built by drawing and reading back
    captured.name = "tavora capture";
    captured.env = {{"TAVORA_TEXT_PATH", "capture"}};
    tavoraFloors.push_back(captured);
    const std::vector<Series> all{{tavora, tavoraFloors},
                                  {search, {minimalFor(o, search, 100, 20)}},
                                  {update, {minimalFor(o, update, 400, 20)}}};
    std::printf(
        "start-up to the first drawn widget pixel (the first frame where there is no widget) "
        "and peak resident memory, %d runs each\n",
        o.runs);
    for (const auto& series : all) {
        std::vector<Program> programs{series.program};
        programs.insert(programs.end(), series.floors.begin(), series.floors.end());
        std::vector<std::vector<double>> start(programs.size()), peak(programs.size());
        for (int run = 0; run < o.runs; ++run) {
            for (size_t i = 0; i < programs.size(); ++i) {  // the programs take turns
                Running r(programs[i], o);
                start[i].push_back(r.firstFrameSeconds() * 1000);
                r.waitIdle(0.2, 3);
                peak[i].push_back(peakMiB(r.pid()));
            }
        }
        const double s = median(start[0]), m = median(peak[0]);
        for (size_t i = 1; i < programs.size(); ++i) {
            const double sf = median(start[i]), mf = median(peak[i]);
            const std::string& name = programs[i].name;
            char memTarget[40];
            if (name == kClearOnly) {
                std::snprintf(memTarget, sizeof memTarget, "<= 1.1x + 2 MiB (%.1f)", 1.1 * mf + 2);
                rows->push_back({"start-up to first frame", series.program.name, name, s, sf, "ms",
                                 "<= 1.2x", s <= 1.2 * sf});
                rows->push_back({"peak resident (VmHWM)", series.program.name, name, m, mf, "MiB",
                                 memTarget, m <= 1.1 * mf + 2});
            } else if (name == kSamePixels) {
                std::snprintf(memTarget, sizeof memTarget, "<= 1.05x + 2 MiB (%.1f)",
                              1.05 * mf + 2);
                rows->push_back({"start-up to first frame", series.program.name, name, s, sf, "ms",
                                 "<= 1.15x", s <= 1.15 * sf});
                rows->push_back({"peak resident (VmHWM)", series.program.name, name, m, mf, "MiB",
                                 memTarget, m <= 1.05 * mf + 2});
            } else if (name == "Dear ImGui") {
                rows->push_back({"start-up to first frame", series.program.name, name, s, sf, "ms",
                                 "<= 1.0x", s <= sf});
                rows->push_back({"peak resident (VmHWM)", series.program.name, name, m, mf, "MiB",
                                 "<= 1.0x", m <= mf});
            } else {
                rows->push_back(
                    {"start-up to first frame", series.program.name, name, s, sf, "ms", "", false});
                rows->push_back(
                    {"peak resident (VmHWM)", series.program.name, name, m, mf, "MiB", "", false});
            }
            std::printf("  %-14s first frame %.1f ms, VmHWM %.1f MiB; %s %.1f ms, %.1f MiB\n",
                        series.program.name.c_str(), s, m, name.c_str(), sf, mf);
        }
        std::fflush(stdout);
    }
}

// ---------------------------------------------------------------- pointer motion

// The moves of one run, in GLUT coordinates of the window.
struct Move {
    int x, y;
};

// Jumps: points spread over the whole window, crossing its widgets.
std::vector<Move> jumps(const Program& p, int n) {
    std::vector<Move> moves;
    for (int i = 0; i < n; ++i)
        moves.push_back({5 + (i * 37) % (p.width - 10), 5 + (i * 53) % (p.height - 10)});
    return moves;
}

// Toggles: on and off the Verify button, so that every move changes the picture and
// draws a frame, in tavora as in the floors.
std::vector<Move> toggles(const Program& p, int n) {
    std::vector<Move> moves;
    for (int i = 0; i < n; ++i)
        moves.push_back(i % 2 ? Move{250, p.height - 120} : Move{80 + i % 7, p.height - 77});
    return moves;
}

// A sweep as a hand moves a mouse: one or two pixels a step, to and fro across the
// window over tavora's price and stock lists and the space between them (toolkit y 208
// to 215), where a move changes nothing on the screen.
std::vector<Move> sweep(const Program& p, int n) {
    std::vector<Move> moves;
    int x = 5, dir = 1;
    for (int i = 0; i < n; ++i) {
        x += dir * (1 + i % 2);
        if (x >= p.width - 5) dir = -1;
        if (x <= 5) dir = 1;
        const int toolkitY = 208 + (i / 40) % 8;
        moves.push_back({x, p.height - toolkitY});
    }
    return moves;
}

struct MotionFigures {
    double cpu;        // seconds over all the moves
    double serverCpu;  // the X server's seconds over the same moves, 0 when not known
    unsigned long frames;
    std::vector<double> latencies;  // waiting: microseconds from a move to its frame
};

double serverSeconds(const Options& o) { return o.server > 0 ? preciseCpuSeconds(o.server) : 0; }

// CPU and frames of the program over the moves of one run. Free: one move every
// interval, as fast as a mouse reports, so the program may fold queued moves into one
// frame. Waiting: each move waits for its frame, or for the settle time when none comes.
MotionFigures motionRun(const Program& p, const Options& o, const std::vector<Move>& moves,
                        bool wait) {
    Running r(p, o);
    parkPointer();
    r.waitIdle();
    MotionFigures f{0, 0, 0, {}};
    const unsigned long framesBefore = r.frames();
    const double before = preciseCpuSeconds(r.pid()), serverBefore = serverSeconds(o);
    auto next = Clock::now();
    for (const Move& m : moves) {
        const unsigned long seen = r.frames();
        XWarpPointer(dpy, None, r.window(), 0, 0, 0, 0, m.x, m.y);
        if (wait) {
            const auto moved = Clock::now();
            XSync(dpy, False);
            const auto deadline = moved + std::chrono::microseconds(o.settleUs);
            while (r.frames() == seen && Clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            if (r.frames() != seen) f.latencies.push_back(secondsSince(moved) * 1e6);
        } else {
            XFlush(dpy);
            next += std::chrono::microseconds(o.moveIntervalUs);
            std::this_thread::sleep_until(next);
        }
    }
    XSync(dpy, False);
    r.waitIdle();
    f.cpu = preciseCpuSeconds(r.pid()) - before;
    f.serverCpu = serverSeconds(o) - serverBefore;
    f.frames = r.frames() - framesBefore;
    return f;
}

void motionBench(const Options& o, std::vector<Row>* rows) {
    const Program tavora = tavoraOf(o);
    const bool same = samePixelsChecked(o);
    std::vector<Program> programs{tavora, minimalFor(o, tavora, 10, 20)};
    const size_t kTavora = 0, kClear = 1;
    const size_t kSame = same ? programs.size() : SIZE_MAX;
    if (same) programs.push_back(samePixelsOf(o));
    size_t kFltk = SIZE_MAX, kImgui = SIZE_MAX;
    for (const Program& peer : peersOf(o)) {
        (peer.name == "FLTK" ? kFltk : kImgui) = programs.size();
        programs.push_back(peer);
    }
    const size_t kBitmap = programs.size();
    programs.push_back(bitmapTavoraOf(o));
    const size_t kImmediate = programs.size();
    programs.push_back(immediateTavoraOf(o));
    struct Kind {
        const char* name;
        std::vector<Move> moves;
        bool withBitmap;  // also run tavora drawing its text with glBitmap, and unbatched
    };
    const Kind kinds[] = {{"jumps", jumps(tavora, o.moves), false},
                          {"sweep", sweep(tavora, o.moves), false},
                          {"toggle", toggles(tavora, o.moves), true}};
    const size_t kJumps = 0, kSweep = 1, kToggle = 2, kKinds = 3;
    auto chosen = [&](size_t k) {
        if (o.kinds.empty()) return true;
        const std::string list = "," + o.kinds + ",";
        return list.find(std::string(",") + kinds[k].name + ",") != std::string::npos;
    };
    std::vector<bool> modes;
    if (o.mode != "wait") modes.push_back(false);
    if (o.mode != "free") modes.push_back(true);
    std::printf(
        "pointer motion: %d moves a run: jumps between widgets, a slow sweep, and "
        "toggles on and off a button; free (one move every %d us) and waiting for each "
        "frame (or %d us); %d runs, the programs taking turns; the X server's CPU %s\n",
        o.moves, o.moveIntervalUs, o.settleUs, o.moveRuns,
        o.server > 0 ? "counted beside each program's" : "not known (no --server-pid)");

    struct Series {
        std::vector<double> cpuPerMove, serverPerMove, framesPerMove, cpuPerFrame, serverPerFrame,
            latency;
    };
    // series[kind][mode][program]: one figure a run
    std::vector<std::vector<std::vector<Series>>> series(
        kKinds,
        std::vector<std::vector<Series>>(modes.size(), std::vector<Series>(programs.size())));
    for (int run = 0; run < o.moveRuns; ++run) {
        for (size_t k = 0; k < kKinds; ++k) {
            if (!chosen(k)) continue;
            for (size_t m = 0; m < modes.size(); ++m) {
                for (size_t i = 0; i < programs.size(); ++i) {
                    if ((i == kBitmap || i == kImmediate) && !kinds[k].withBitmap) continue;
                    const MotionFigures f = motionRun(programs[i], o, kinds[k].moves, modes[m]);
                    Series& s = series[k][m][i];
                    const double n = static_cast<double>(kinds[k].moves.size());
                    s.cpuPerMove.push_back(f.cpu / n * 1e6);
                    s.serverPerMove.push_back(f.serverCpu / n * 1e6);
                    s.framesPerMove.push_back(static_cast<double>(f.frames) / n);
                    if (f.frames) {
                        const double frames = static_cast<double>(f.frames);
                        s.cpuPerFrame.push_back(f.cpu / frames * 1e6);
                        s.serverPerFrame.push_back(f.serverCpu / frames * 1e6);
                    }
                    if (!f.latencies.empty()) s.latency.push_back(median(f.latencies));
                    std::printf(
                        "  run %d %-6s %-4s %-18s %.3f s CPU, %.3f s X server, %lu frames\n",
                        run + 1, kinds[k].name, modes[m] ? "wait" : "free",
                        programs[i].name.c_str(), f.cpu, f.serverCpu, f.frames);
                    std::fflush(stdout);
                }
            }
        }
    }

    auto med = [](const std::vector<double>& v) { return v.empty() ? 0.0 : median(v); };
    std::printf("\n%-6s %-5s %-18s %12s %12s %12s %12s %12s %12s\n", "moves", "mode", "program",
                "CPU/move us", "X/move us", "frames/move", "CPU/frame us", "X/frame us",
                "latency us");
    for (size_t k = 0; k < kKinds; ++k)
        for (size_t m = 0; m < modes.size(); ++m)
            for (size_t i = 0; i < programs.size(); ++i) {
                const Series& s = series[k][m][i];
                if (s.cpuPerMove.empty()) continue;
                std::printf("%-6s %-5s %-18s %12.1f %12.1f %12.4f %12.1f %12.1f %12.0f\n",
                            kinds[k].name, modes[m] ? "wait" : "free", programs[i].name.c_str(),
                            med(s.cpuPerMove), med(s.serverPerMove), med(s.framesPerMove),
                            med(s.cpuPerFrame), med(s.serverPerFrame), med(s.latency));
            }
    std::fflush(stdout);

    for (size_t m = 0; m < modes.size(); ++m) {
        const std::string mode = modes[m] ? " (wait)" : " (free)";
        auto at = [&](size_t k, size_t i) -> const Series& { return series[k][m][i]; };
        if (chosen(kSweep)) {
            const double sweepFrames = med(at(kSweep, kTavora).framesPerMove) * o.moves;
            rows->push_back({"frames, sweep of " + std::to_string(o.moves) + " moves" + mode,
                             "tavora", "", sweepFrames, 0, "", "<= 1% of the moves",
                             sweepFrames <= 0.01 * o.moves});
            const double sweepCpu = med(at(kSweep, kTavora).cpuPerMove);
            const double sweepFloor = med(at(kSweep, kClear).cpuPerMove);
            rows->push_back({"CPU per move, sweep" + mode, "tavora", kClearOnly, sweepCpu,
                             sweepFloor, "us", "<= 0.1x", sweepCpu <= 0.1 * sweepFloor});
            if (kFltk != SIZE_MAX) {
                // Program and X server together: FLTK draws with Xlib, its work is the server's.
                const double both = sweepCpu + med(at(kSweep, kTavora).serverPerMove);
                const double fltk =
                    med(at(kSweep, kFltk).cpuPerMove) + med(at(kSweep, kFltk).serverPerMove);
                rows->push_back({"CPU+X per move, sweep" + mode, "tavora", "FLTK", both, fltk, "us",
                                 "<= 1.0x", both <= fltk});
            }
        }
        if (chosen(kJumps)) {
            const double jumpCpu = med(at(kJumps, kTavora).cpuPerMove);
            const double jumpFloor = med(at(kJumps, kClear).cpuPerMove);
            rows->push_back({"CPU per move, jumps" + mode, "tavora", kClearOnly, jumpCpu, jumpFloor,
                             "us", "<= 0.4x", jumpCpu <= 0.4 * jumpFloor});
            if (!modes[m])
                rows->push_back({"CPU per move, jumps" + mode, "tavora", kClearOnly, jumpCpu,
                                 jumpFloor, "us", "<= 1.5x", jumpCpu <= 1.5 * jumpFloor});
        }
        if (!chosen(kToggle)) continue;
        const double frameCpu = med(at(kToggle, kTavora).cpuPerFrame);
        if (same) {
            const double frameFloor = med(at(kToggle, kSame).cpuPerFrame);
            rows->push_back({"CPU per frame, toggles" + mode, "tavora", kSamePixels, frameCpu,
                             frameFloor, "us", "<= 0.5x", frameCpu <= 0.5 * frameFloor});
            if (chosen(kJumps))
                rows->push_back({"CPU per frame, jumps" + mode, "tavora", kSamePixels,
                                 med(at(kJumps, kTavora).cpuPerFrame),
                                 med(at(kJumps, kSame).cpuPerFrame), "us", "", false});
        }
        if (kImgui != SIZE_MAX) {
            const double imgui = med(at(kToggle, kImgui).cpuPerFrame);
            rows->push_back({"CPU per frame, toggles" + mode, "tavora", "Dear ImGui", frameCpu,
                             imgui, "us", "<= 0.3x", frameCpu <= 0.3 * imgui});
        }
        if (kFltk != SIZE_MAX) {
            const double both = frameCpu + med(at(kToggle, kTavora).serverPerFrame);
            const double fltk =
                med(at(kToggle, kFltk).cpuPerFrame) + med(at(kToggle, kFltk).serverPerFrame);
            rows->push_back(
                {"CPU+X per frame, toggles" + mode, "tavora", "FLTK", both, fltk, "us", "", false});
        }
        rows->push_back({"CPU per frame, toggles" + mode, "tavora", "tavora glBitmap", frameCpu,
                         med(at(kToggle, kBitmap).cpuPerFrame), "us", "", false});
        rows->push_back({"CPU per frame, toggles" + mode, "tavora", "tavora immediate", frameCpu,
                         med(at(kToggle, kImmediate).cpuPerFrame), "us", "", false});
    }
}

// ---------------------------------------------------------------- idle

void idleBench(const Options& o, std::vector<Row>* rows) {
    const Program tavora = tavoraOf(o);
    std::vector<Program> programs{minimalFor(o, tavora, 10, 20),
                                  tavora,
                                  {"tavora_search", o.search, {}, 387, 545},
                                  {"tavora_update", o.update, {}, 320, 500}};
    for (const Program& peer : peersOf(o)) programs.push_back(peer);
    std::printf("idle: each program left alone for %.0f s after its window settled\n",
                o.idleSeconds);
    std::vector<double> used;
    for (const auto& p : programs) {
        Running r(p, o);
        parkPointer();
        r.waitIdle(0.5, 5);
        const double before = cpuSeconds(r.pid());
        const unsigned long frames = r.frames();
        sleepFor(o.idleSeconds);
        used.push_back(cpuSeconds(r.pid()) - before);
        std::printf("  %-18s %.3f CPU s, %lu frames\n", p.name.c_str(), used.back(),
                    r.frames() - frames);
        std::fflush(stdout);
    }
    // Noise: a tick or two of the kernel's CPU accounting.
    const double noise = 2.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    char measure[40];
    std::snprintf(measure, sizeof measure, "idle CPU in %.0f s", o.idleSeconds);
    for (size_t i = 1; i < programs.size(); ++i)
        rows->push_back({measure, programs[i].name, programs[0].name, used[i], used[0], "s",
                         "<= 2 ticks (noise)", used[i] <= noise + 1e-9});
}

// ---------------------------------------------------------------- the renderer's threads

// The three programs with Mesa's software renderer on its worker threads (one a core,
// its own default) and on none (LP_NUM_THREADS=0: the program's thread draws), each
// pair taking turns: start-up and peak memory, then jumps over the window with each
// move waiting for its frame (CPU per frame, the X server's beside it, frames per move
// and the latency of a frame after its move), then idle.
void threadsBench(const Options& o, std::vector<Row>* rows) {
    const std::string cores = std::to_string(std::thread::hardware_concurrency());
    const std::vector<Program> bases{tavoraOf(o),
                                     {"tavora_search", o.search, {}, 387, 545},
                                     {"tavora_update", o.update, {}, 320, 500}};
    std::printf(
        "the renderer's threads: LP_NUM_THREADS=%s (one a core) against 0 (none), %d "
        "start-ups and %d runs of %d jumps each\n",
        cores.c_str(), o.runs, o.moveRuns, o.moves);
    std::printf("\n%-14s %-8s %10s %10s %12s %12s %12s %12s %10s\n", "program", "threads",
                "start ms", "peak MiB", "CPU/frame us", "X/frame us", "frames/move", "latency us",
                "idle s");
    for (const Program& base : bases) {
        Program variants[2] = {base, base};
        variants[0].env = {{"LP_NUM_THREADS", cores}};
        variants[1].env = {{"LP_NUM_THREADS", "0"}};
        struct Figures {
            std::vector<double> start, peak, cpuPerFrame, serverPerFrame, framesPerMove, latency;
            double idle = 0;
        } fig[2];
        for (int run = 0; run < o.runs; ++run)
            for (int v = 0; v < 2; ++v) {
                Running r(variants[v], o);
                fig[v].start.push_back(r.firstFrameSeconds() * 1000);
                r.waitIdle(0.2, 3);
                fig[v].peak.push_back(peakMiB(r.pid()));
            }
        const std::vector<Move> moves = jumps(base, o.moves);
        for (int run = 0; run < o.moveRuns; ++run)
            for (int v = 0; v < 2; ++v) {
                const MotionFigures f = motionRun(variants[v], o, moves, true);
                if (!f.frames) continue;
                const double frames = static_cast<double>(f.frames);
                fig[v].cpuPerFrame.push_back(f.cpu / frames * 1e6);
                fig[v].serverPerFrame.push_back(f.serverCpu / frames * 1e6);
                fig[v].framesPerMove.push_back(frames / static_cast<double>(moves.size()));
                if (!f.latencies.empty()) fig[v].latency.push_back(median(f.latencies));
            }
        for (int v = 0; v < 2; ++v) {
            Running r(variants[v], o);
            parkPointer();
            r.waitIdle(0.5, 5);
            const double before = cpuSeconds(r.pid());
            sleepFor(o.idleSeconds);
            fig[v].idle = cpuSeconds(r.pid()) - before;
        }
        auto med = [](const std::vector<double>& x) { return x.empty() ? 0.0 : median(x); };
        for (int v = 0; v < 2; ++v)
            std::printf("%-14s %-8s %10.1f %10.1f %12.1f %12.1f %12.4f %12.0f %10.3f\n",
                        base.name.c_str(), variants[v].env[0].second.c_str(), med(fig[v].start),
                        med(fig[v].peak), med(fig[v].cpuPerFrame), med(fig[v].serverPerFrame),
                        med(fig[v].framesPerMove), med(fig[v].latency), fig[v].idle);
        std::fflush(stdout);
        const std::string many = "LP_NUM_THREADS=" + cores;
        auto row = [&](const std::string& measure, const std::vector<double>& none,
                       const std::vector<double>& all, const char* unit) {
            rows->push_back(
                {measure + ", no threads", base.name, many, med(none), med(all), unit, "", false});
        };
        row("start-up", fig[1].start, fig[0].start, "ms");
        row("peak resident (VmHWM)", fig[1].peak, fig[0].peak, "MiB");
        row("CPU per frame, jumps (wait)", fig[1].cpuPerFrame, fig[0].cpuPerFrame, "us");
        row("frames per move, jumps (wait)", fig[1].framesPerMove, fig[0].framesPerMove, "");
        row("latency of a frame, jumps", fig[1].latency, fig[0].latency, "us");
        row("idle CPU", {fig[1].idle}, {fig[0].idle}, "s");
    }
}

Options parse(int argc, char** argv) {
    Options o;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) die("missing value after " + a);
            return argv[++i];
        };
        if (a == "--runs")
            o.runs = std::stoi(value());
        else if (a == "--move-runs")
            o.moveRuns = std::stoi(value());
        else if (a == "--moves")
            o.moves = std::stoi(value());
        else if (a == "--move-interval-us")
            o.moveIntervalUs = std::stoi(value());
        else if (a == "--settle-us")
            o.settleUs = std::stoi(value());
        else if (a == "--idle")
            o.idleSeconds = std::stod(value());
        else if (a == "--only")
            o.only = value();
        else if (a == "--mode")
            o.mode = value();
        else if (a == "--kinds")
            o.kinds = value();
        else if (a == "--fltk")
            o.fltk = value();
        else if (a == "--imgui")
            o.imgui = value();
        else if (a == "--server-pid")
            o.server = static_cast<pid_t>(std::stoi(value()));
        else
            positional.push_back(a);
    }
    if (positional.size() != 8 || (!o.mode.empty() && o.mode != "free" && o.mode != "wait"))
        die("usage: window_bench [--runs N] [--move-runs N] [--moves N] [--move-interval-us US]"
            " [--settle-us US] [--mode free|wait] [--kinds jumps,sweep,toggle] [--idle S] [--fltk "
            "PEER] [--imgui PEER]"
            " [--server-pid PID] [--only startup|motion|idle|threads] SHOP"
            " MINIMAL SAME_PIXELS SAME_PIXELS_SCRIPT FRAMECOUNT_LIB TAVORA TAVORA_SEARCH"
            " TAVORA_UPDATE");
    // Absolute, since each program starts in its own shop directory.
    auto absolute = [](const std::string& path) { return fs::absolute(path).string(); };
    o.shop = absolute(positional[0]);
    o.minimal = absolute(positional[1]);
    o.samePixels = absolute(positional[2]);
    o.samePixelsScript = absolute(positional[3]);
    o.frameCounter = absolute(positional[4]);
    o.tavora = absolute(positional[5]);
    o.search = absolute(positional[6]);
    o.update = absolute(positional[7]);
    if (!o.fltk.empty()) o.fltk = absolute(o.fltk);
    if (!o.imgui.empty()) o.imgui = absolute(o.imgui);
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    dpy = XOpenDisplay(nullptr);
    if (!dpy) die("cannot open the display (is DISPLAY set?)");
    XSetErrorHandler(ignoreXError);

    std::vector<Row> rows;
    if (o.only.empty() || o.only == "startup") startupBench(o, &rows);
    if (o.only.empty() || o.only == "motion") motionBench(o, &rows);
    if (o.only.empty() || o.only == "idle") idleBench(o, &rows);
    if (o.only == "threads") threadsBench(o, &rows);
    printRows(rows);
    XCloseDisplay(dpy);
    return 0;
}
