// Temporary names, and the write aside and rename of a shop file's new version.
#include "tempfile.h"

namespace shopfile {

std::string temporaryName(const char* name) { return "." + std::string(name) + ".tmp"; }

std::string groupTemporaryName(const char* isbn) { return "." + std::string(isbn) + " group.tmp"; }

int createTemporary(const std::string& temp, const struct stat* old) {
    if (!removeName(temp.c_str())) return -1;
    Descriptor file(createExclusive(temp.c_str(), 0666));
    if (!file.valid()) return -1;
    if (old && !takeOwnerAndMode(file.get(), *old)) {
        file.close();
        abandonTemporary(temp);
        return -1;
    }
    return file.release();
}

bool finishTemporary(Descriptor& file, const std::string& temp, bool sync) {
    bool ok = !sync || syncFile(file.get());
    ok = file.close() && ok;
    if (!ok) abandonTemporary(temp);
    return ok;
}

bool writeTemporary(const std::string& temp, const char* data, size_t size, const struct stat* old,
                    bool sync) {
    Descriptor file(createTemporary(temp, old));
    if (!file.valid()) return false;
    if (!writeAll(file.get(), data, size)) {
        file.close();
        abandonTemporary(temp);
        return false;
    }
    return finishTemporary(file, temp, sync);
}

bool commitTemporary(const std::string& temp, const char* target) {
    if (renameName(temp.c_str(), target)) return true;
    abandonTemporary(temp);
    return false;
}

void abandonTemporary(const std::string& temp) { removeName(temp.c_str()); }

}  // namespace shopfile
