// Counts a program's frames for the window benchmarks: preloaded into the program
// (LD_PRELOAD), it passes each glXSwapBuffers on and then adds one to a counter in the
// file named by TAVORA_BENCH_FRAMES, which the benchmark maps and reads as it runs.
#include <GL/glx.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace {

using SwapBuffers = void (*)(Display*, GLXDrawable);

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

}  // namespace

extern "C" void glXSwapBuffers(Display* display, GLXDrawable drawable) {
    static const auto real = reinterpret_cast<SwapBuffers>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
    static std::atomic<unsigned long>* const counter = mapCounter();
    if (real) real(display, drawable);
    if (counter) counter->fetch_add(1);
}
