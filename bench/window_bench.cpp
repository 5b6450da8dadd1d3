// The window benchmarks, run on the X server named by DISPLAY: start-up to the first
// drawn frame and peak resident memory, CPU time per pointer move, and CPU used while
// idle, each program beside the minimal freeglut program measured in the same run.
// bench/run-window-benches.sh starts the X server and passes the programs.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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
};

struct Options {
    std::string shop;  // copied afresh for every start, so no run sees another's files
    std::string minimal, tavora, search, update;
    int runs = 15;
    int moveRuns = 7;
    int moves = 2000;
    int moveIntervalUs = 2000;
    double idleSeconds = 5;
    std::string only;  // "startup", "motion" or "idle"; empty for all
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
        Window root = DefaultRootWindow(dpy);
        XSelectInput(dpy, root, SubstructureNotifyMask);
        XSync(dpy, True);  // drop the notices of earlier runs
        start_ = Clock::now();
        pid_ = fork();
        if (pid_ < 0) die("fork failed");
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (chdir(dir_.c_str()) != 0) _exit(126);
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
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    pid_t pid() const { return pid_; }
    Window window() const { return window_; }
    double firstFrameSeconds() const { return firstFrame_; }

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
    // The first top-level window mapped after the start is the program's (one program
    // runs at a time; GLUT menus are override-redirect and map only when opened). Its
    // first frame has been drawn when a pixel of it is no longer black: the X server
    // runs with a black root window, and every program here clears to grey.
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
        const int x = 3, y = program.height / 2;  // the background left of every widget
        for (;;) {
            XImage* image = XGetImage(dpy, window_, x, y, 1, 1, AllPlanes, ZPixmap);
            const unsigned long pixel = image ? XGetPixel(image, 0, 0) : 0;
            if (image) XDestroyImage(image);
            if (pixel != 0) break;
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
    std::printf("\n%-24s %-14s %13s %-14s %13s %6s  %-22s %s\n", "measure", "program", "median",
                "floor", "floor median", "ratio", "target", "");
    for (const auto& r : rows) {
        char value[32], floor[32], ratio[16];
        std::snprintf(value, sizeof value, "%.3f %s", r.value, r.unit.c_str());
        std::snprintf(floor, sizeof floor, "%.3f %s", r.floor, r.unit.c_str());
        if (r.floor > 0)
            std::snprintf(ratio, sizeof ratio, "%.2f", r.value / r.floor);
        else
            std::snprintf(ratio, sizeof ratio, "-");
        std::printf("%-24s %-14s %13s %-14s %13s %6s  %-22s %s\n", r.measure.c_str(),
                    r.program.c_str(), value, r.floorName.c_str(), floor, ratio,
                    r.target.empty() ? "(for reading)" : r.target.c_str(),
                    r.target.empty() ? ""
                    : r.met          ? "met"
                                     : "MISSED");
    }
    std::fflush(stdout);
}

Program minimalFor(const Options& o, const Program& p, int x, int y, bool text = false) {
    Program m{text ? "minimal --text" : "minimal_glut", o.minimal, {}, p.width, p.height};
    if (text) m.args.push_back("--text");
    for (int v : {p.width, p.height, x, y}) m.args.push_back(std::to_string(v));
    return m;
}

// ---------------------------------------------------------------- start-up and memory

void startupBench(const Options& o, std::vector<Row>* rows) {
    struct Series {
        Program program;
        std::vector<Program> floors;  // the target's floor first, then one for reading
    };
    const Program tavora{"tavora", o.tavora, {}, 348, 460};
    const Program search{"tavora_search", o.search, {}, 387, 545};
    const Program update{"tavora_update", o.update, {}, 320, 500};
    const std::vector<Series> all{
        {tavora, {minimalFor(o, tavora, 10, 20), minimalFor(o, tavora, 10, 20, true)}},
        {search, {minimalFor(o, search, 100, 20)}},
        {update, {minimalFor(o, update, 400, 20)}}};
    std::printf("start-up to the first drawn frame and peak resident memory, %d runs each\n",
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
            const bool target = i == 1;
            char memTarget[40];
            std::snprintf(memTarget, sizeof memTarget, "<= 1.1x + 2 MiB (%.1f)", 1.1 * mf + 2);
            rows->push_back({"start-up to first frame", series.program.name, programs[i].name, s,
                             sf, "ms", target ? "<= 1.2x" : "", s <= 1.2 * sf});
            rows->push_back({"peak resident (VmHWM)", series.program.name, programs[i].name, m, mf,
                             "MiB", target ? memTarget : "", m <= 1.1 * mf + 2});
            std::printf("  %-14s first frame %.1f ms, VmHWM %.1f MiB; %s %.1f ms, %.1f MiB\n",
                        series.program.name.c_str(), s, m, programs[i].name.c_str(), sf, mf);
        }
        std::fflush(stdout);
    }
}

// ---------------------------------------------------------------- pointer motion

// CPU seconds the program spends on the moves of one run: the pointer visits points
// spread over the whole window, one move every interval, crossing its widgets.
double motionRun(const Program& p, const Options& o, double* wall) {
    Running r(p, o);
    parkPointer();
    r.waitIdle();
    const double before = cpuSeconds(r.pid());
    const auto start = Clock::now();
    auto next = start;
    for (int i = 0; i < o.moves; ++i) {
        const int x = 5 + (i * 37) % (p.width - 10);
        const int y = 5 + (i * 53) % (p.height - 10);
        XWarpPointer(dpy, None, r.window(), 0, 0, 0, 0, x, y);
        XFlush(dpy);
        next += std::chrono::microseconds(o.moveIntervalUs);
        std::this_thread::sleep_until(next);
    }
    XSync(dpy, False);
    r.waitIdle();
    *wall = secondsSince(start);
    return cpuSeconds(r.pid()) - before;
}

void motionBench(const Options& o, std::vector<Row>* rows) {
    const Program tavora{"tavora", o.tavora, {}, 348, 460};
    const std::vector<Program> programs{tavora, minimalFor(o, tavora, 10, 20),
                                        minimalFor(o, tavora, 10, 20, true)};
    std::printf("pointer motion: %d moves over the window, one every %d us, %d runs each\n",
                o.moves, o.moveIntervalUs, o.moveRuns);
    std::vector<std::vector<double>> perMove(programs.size());
    for (int run = 0; run < o.moveRuns; ++run) {
        for (size_t i = 0; i < programs.size(); ++i) {
            double wall = 0;
            const double cpu = motionRun(programs[i], o, &wall);
            perMove[i].push_back(cpu / o.moves * 1e6);
            std::printf("  %-14s run %d: %.2f s CPU in %.2f s\n", programs[i].name.c_str(), run + 1,
                        cpu, wall);
            std::fflush(stdout);
        }
    }
    const double m = median(perMove[0]);
    for (size_t i = 1; i < programs.size(); ++i) {
        const double mf = median(perMove[i]);
        rows->push_back({"CPU per pointer move", "tavora", programs[i].name, m, mf, "us",
                         i == 1 ? "<= 1.5x" : "", m <= 1.5 * mf});
    }
}

// ---------------------------------------------------------------- idle

void idleBench(const Options& o, std::vector<Row>* rows) {
    const Program tavora{"tavora", o.tavora, {}, 348, 460};
    const std::vector<Program> programs{minimalFor(o, tavora, 10, 20),
                                        tavora,
                                        {"tavora_search", o.search, {}, 387, 545},
                                        {"tavora_update", o.update, {}, 320, 500}};
    std::printf("idle: each program left alone for %.0f s after its window settled\n",
                o.idleSeconds);
    std::vector<double> used;
    for (const auto& p : programs) {
        Running r(p, o);
        parkPointer();
        r.waitIdle(0.5, 5);
        const double before = cpuSeconds(r.pid());
        sleepFor(o.idleSeconds);
        used.push_back(cpuSeconds(r.pid()) - before);
        std::printf("  %-14s %.3f CPU s\n", p.name.c_str(), used.back());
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
        else if (a == "--idle")
            o.idleSeconds = std::stod(value());
        else if (a == "--only")
            o.only = value();
        else
            positional.push_back(a);
    }
    if (positional.size() != 5)
        die("usage: window_bench [--runs N] [--move-runs N] [--moves N] [--move-interval-us US]"
            " [--idle S] [--only startup|motion|idle] SHOP MINIMAL TAVORA TAVORA_SEARCH"
            " TAVORA_UPDATE");
    // Absolute, since each program starts in its own shop directory.
    auto absolute = [](const std::string& path) { return fs::absolute(path).string(); };
    o.shop = absolute(positional[0]);
    o.minimal = absolute(positional[1]);
    o.tavora = absolute(positional[2]);
    o.search = absolute(positional[3]);
    o.update = absolute(positional[4]);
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
    printRows(rows);
    XCloseDisplay(dpy);
    return 0;
}
