// Temporary names, and the write aside and rename of a shop file's new version.
#include "tempfile.h"

namespace shopfile {

// A new version passes through createTemporary, the writing of its bytes, finishTemporary and then
// commitTemporary. The Temporary filled in at creation carries the name and the file's identity
// through these steps, and a rename or clean-up checks both. Finishing and committing clean up
// after their own failures, so a caller abandons only a file it gives up on itself.
std::string temporaryName(const char* name) { return "." + std::string(name) + ".tmp"; }

std::string groupTemporaryName(const char* isbn) { return "." + std::string(isbn) + " group.tmp"; }

int createTemporary(Temporary* temp, const std::string& name, const struct stat* old) {
    *temp = Temporary{};
    if (!removeName(name.c_str())) return -1;
    Descriptor file(createExclusive(name.c_str(), 0666));
    if (!file.valid()) return -1;
    *temp = Temporary{name, idOf(file.get())};
    // The identity is recorded before this step, as abandonTemporary needs it to remove the file.
    if (old && !takeOwnerAndMode(file.get(), *old)) {
        file.close();
        abandonTemporary(*temp);
        return -1;
    }
    return file.release();
}

bool finishTemporary(Descriptor& file, const Temporary& temp, bool sync) {
    bool ok = !sync || syncFile(file.get());
    // close() comes first in the && so that it runs even after a failed sync.
    ok = file.close() && ok;
    if (!ok) abandonTemporary(temp);
    return ok;
}

bool writeTemporary(Temporary* temp, const std::string& name, const char* data, size_t size,
                    const struct stat* old, bool sync) {
    Descriptor file(createTemporary(temp, name, old));
    if (!file.valid()) return false;
    if (!writeAll(file.get(), data, size)) {
        file.close();
        abandonTemporary(*temp);
        return false;
    }
    return finishTemporary(file, *temp, sync);
}

bool commitTemporary(const Temporary& temp, const char* target) {
    if (stillHolds(temp.name.c_str(), temp.made) && renameName(temp.name.c_str(), target))
        return true;
    abandonTemporary(temp);
    return false;
}

void abandonTemporary(const Temporary& temp) {
    if (!temp.name.empty() && stillHolds(temp.name.c_str(), temp.made))
        removeName(temp.name.c_str());
}

}  // namespace shopfile
