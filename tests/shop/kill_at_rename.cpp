// rename(2) preloaded into the shop tool by the settle tests: the rename that puts
// a book in place kills the process first, as a power cut would between a
// change's journal line and its book.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern "C" int rename(const char* from, const char* to) {
    const char* base = std::strrchr(to, '/');
    base = base ? base + 1 : to;
    // Books have no leading dot; the index, the journal and the temporaries do.
    if (std::getenv("TAVORA_KILL_AT_BOOK_RENAME") && base[0] != '.') ::kill(::getpid(), SIGKILL);
    using Rename = int (*)(const char*, const char*);
    static const auto real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
    return real(from, to);
}
