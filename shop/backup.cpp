// backup and restore: the whole shop as one tar archive, written and read with
// libarchive, and a restore that takes only the flat files a shop is made of.
#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "backup.h"
#include "shop.h"

namespace shop {

namespace {

// The archive's first entry: the list of the files that follow, with the size
// and CRC-32 of each, so that a restore knows what it must find before it
// writes anything and can tell a cut or altered entry from a whole one.
constexpr const char* kListName = ".tavora-backup";
constexpr const char* kListFirstLine = "tavora-backup 1";
// The list of a shop of millions of books is some tens of megabytes.
constexpr la_int64_t kMaxListBytes = 256LL * 1024 * 1024;

// One libarchive type, archive, serves both directions but has a free function for each, so the
// unique_ptr deleters tell them apart: this one closes and frees a writer, ArchiveReader a reader.
struct ArchiveWriter {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct ArchiveReader {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct EntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// CRC-32 of a whole buffer at once. restoreEntry reaches the same figure by feeding zlib the file
// piece by piece.
std::uint32_t crcOf(const std::string& bytes) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

bool endsWith(const std::string& text, const char* end) {
    const size_t n = std::strlen(end);
    // The length test comes first because size() - n would wrap around for a text shorter than its
    // ending.
    return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

// Plain tar (POSIX pax where a name needs it), compressed as the file's name
// says: ".gz" or ".tgz", ".xz", ".zst", ".bz2".
int setFormat(archive* a, const std::string& file) {
    int status = archive_write_set_format_pax_restricted(a);
    if (status != ARCHIVE_OK) return status;
    if (endsWith(file, ".gz") || endsWith(file, ".tgz")) return archive_write_add_filter_gzip(a);
    if (endsWith(file, ".xz")) return archive_write_add_filter_xz(a);
    if (endsWith(file, ".zst")) return archive_write_add_filter_zstd(a);
    if (endsWith(file, ".bz2")) return archive_write_add_filter_bzip2(a);
    // A name with none of these endings, such as "shop.tar", gives an uncompressed archive. The
    // comparison is by exact bytes, so ".GZ" in capitals ends here too.
    return archive_write_add_filter_none(a);
}

bool writeHeader(archive* a, const std::string& name, la_int64_t size, mode_t mode,
                 std::int64_t mtime) {
    std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
    archive_entry_set_pathname(entry.get(), name.c_str());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    // Only read and write bits are stored: a mode of 0755 goes in as 0644.
    archive_entry_set_perm(entry.get(), mode & 0666);
    archive_entry_set_size(entry.get(), size);
    archive_entry_set_mtime(entry.get(), static_cast<time_t>(mtime), 0);
    // A libarchive warning counts as failure here, since only ARCHIVE_OK passes. The size in the
    // header must equal the bytes written after it.
    return archive_write_header(a, entry.get()) == ARCHIVE_OK;
}

bool writeData(archive* a, const char* data, size_t size) {
    // Empty data succeeds without a call. Otherwise a count short of size is a failure, just like
    // a negative error code.
    return size == 0 || archive_write_data(a, data, size) == static_cast<la_ssize_t>(size);
}

bool writeFile(archive* a, const std::string& name, const std::string& bytes, mode_t mode,
               std::int64_t mtime) {
    return writeHeader(a, name, static_cast<la_int64_t>(bytes.size()), mode, mtime) &&
           writeData(a, bytes.data(), bytes.size());
}

}  // namespace

int backupShop(const std::string& file) {
    ShopSnapshot snapshot;
    std::string why;
    if (!takeShopSnapshot(&snapshot, &why)) {
        say(file, "no backup made: " + why);
        return kExitProblem;
    }
    // A file left out doesn't stop the backup: the rest is still written, but the exit code at the
    // end reports a problem.
    for (const SnapshotLeftOut& out : snapshot.leftOut)
        say(out.name, std::string("left out of the backup: ") + out.why);

    // The journal's CRC is taken as it is copied; its bytes below the size seen
    // stay as they are, so a first pass gives the list its figure.
    uLong journalCrc = crc32(0, nullptr, 0);
    // The journal is read twice, here for its CRC and later into the archive, because the list
    // that carries the CRC goes in first. Both passes are given the same journalSize, so lines
    // appended in between belong to neither. Chaining crc32 over the pieces gives the CRC of the
    // whole.
    if (snapshot.hasJournal && !copyJournal(snapshot.journalSize, [&](const char* d, size_t n) {
            journalCrc = crc32(journalCrc, reinterpret_cast<const Bytef*>(d), static_cast<uInt>(n));
            return true;
        })) {
        say(file, std::string("no backup made: ") + kJournalName + ": " + std::strerror(errno));
        return kExitProblem;
    }
    std::string list = std::string(kListFirstLine) + "\n";
    // One line for each file, "SIZE CRC NAME" with the CRC in decimal: a file holding the five
    // bytes "hello" is listed as "5 907060870 NAME". parseList reads this form back, so the two
    // must change together.
    for (const SnapshotFile& f : snapshot.files)
        list += std::to_string(f.bytes.size()) + " " + std::to_string(crcOf(f.bytes)) + " " +
                f.name + "\n";
    if (snapshot.hasJournal)
        list += std::to_string(snapshot.journalSize) + " " + std::to_string(journalCrc) + " " +
                kJournalName + "\n";

    // Written aside and renamed over FILE once whole, so a backup that fails
    // leaves whatever FILE held.
    const std::filesystem::path target(file);
    // For "/mnt/b/shop.tar.gz" this is "/mnt/b/.shop.tar.gz.tmp". Being in the same directory
    // keeps the rename within one file system, where it replaces the target in one step.
    const std::string temp =
        (target.parent_path() / ("." + target.filename().string() + ".tmp")).string();
    std::unique_ptr<archive, ArchiveWriter> a(archive_write_new());
    // The format is chosen from the final name, not from temp, whose ".tmp" ending would hide the
    // compression suffix.
    bool ok = setFormat(a.get(), file) == ARCHIVE_OK &&
              archive_write_open_filename(a.get(), temp.c_str()) == ARCHIVE_OK;
    ok = ok && writeFile(a.get(), kListName, list, 0644, std::time(nullptr));
    // From here ok carries the first failure forward: each later step is skipped once it is false,
    // and the clean-up below runs in one place.
    for (size_t i = 0; ok && i < snapshot.files.size(); ++i) {
        const SnapshotFile& f = snapshot.files[i];
        ok = writeFile(a.get(), f.name, f.bytes, f.mode, f.mtime);
    }
    if (ok && snapshot.hasJournal)
        ok = writeHeader(a.get(), kJournalName, snapshot.journalSize, snapshot.journalMode,
                         snapshot.journalMtime) &&
             copyJournal(snapshot.journalSize,
                         [&](const char* d, size_t n) { return writeData(a.get(), d, n); });
    // Copied before the close, which may set an error of its own, so that the message names the
    // first failure.
    const std::string error = archive_error_string(a.get()) ? archive_error_string(a.get()) : "";
    // The close stands on the left of && so that it runs even after a failure. It writes out what
    // is still buffered and the end of the archive, so a full disk may show only here.
    ok = archive_write_close(a.get()) == ARCHIVE_OK && ok;
    if (ok) {
        // The archive's data reaches the disk before its name does.
        FILE* written = std::fopen(temp.c_str(), "rb");
        ok = written != nullptr && ::fsync(::fileno(written)) == 0;
        if (written != nullptr) std::fclose(written);
    }
    if (!ok || std::rename(temp.c_str(), file.c_str()) != 0) {
        // The reason is the first libarchive error, else one from the close, else errno for the
        // steps outside libarchive: opening, syncing and renaming.
        const std::string reason = !error.empty()                  ? error
                                   : archive_error_string(a.get()) ? archive_error_string(a.get())
                                                                   : std::strerror(errno);
        std::remove(temp.c_str());
        say(file, "no backup made: " + reason);
        return kExitProblem;
    }
    std::fprintf(stderr, "%s: %s: %zu files%s backed up (%d looks under the shop lock)\n", kProgram,
                 file.c_str(), snapshot.files.size(), snapshot.hasJournal ? " and the journal" : "",
                 snapshot.lockedRounds);
    // A backup was written in either case; the problem code tells a calling script that it doesn't
    // hold everything.
    return snapshot.leftOut.empty() ? kExitOk : kExitProblem;
}

namespace {

// What the backup's list says of one file. restoreEntry holds the entry's header to the size and
// its data to the CRC.
struct Listed {
    la_int64_t size;
    std::uint32_t crc;
};

// Parses the backup's list; "" when it is whole, else what is wrong with it.
std::string parseList(const std::string& text, std::vector<std::string>* order,
                      std::map<std::string, Listed>* listed) {
    size_t pos = text.find('\n');
    // The first line must match to the byte: an extra space or a carriage return at its end is
    // refused.
    if (pos == std::string::npos || text.compare(0, pos, kListFirstLine) != 0)
        return "its first line is not \"" + std::string(kListFirstLine) + "\"";
    for (++pos; pos < text.size();) {
        size_t end = text.find('\n', pos);
        // Each line ends in a newline, the last one too, so a list that stops in the middle of a
        // line is noticed even if the part left would parse.
        if (end == std::string::npos) return "its last line is cut";
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        unsigned long long size = 0;
        unsigned long crc = 0;
        char name[256];
        int used = 0;
        // %n stores how many characters were read, without adding to the count of 3. Comparing it
        // with the line's length refuses anything after the name, a name longer than the 255
        // characters that fit, and a zero byte within the line.
        if (std::sscanf(line.c_str(), "%llu %lu %255s%n", &size, &crc, name, &used) != 3 ||
            static_cast<size_t>(used) != line.size() || !isBackupName(name) ||
            size > static_cast<unsigned long long>(INT64_MAX) || crc > 0xffffffffUL)
            return "a line is not \"SIZE CRC NAME\" of a shop's file: \"" + line + "\"";
        // emplace leaves an existing entry alone and reports false, which is how a repeated name
        // is found.
        if (!listed
                 ->emplace(name,
                           Listed{static_cast<la_int64_t>(size), static_cast<std::uint32_t>(crc)})
                 .second)
            return std::string("it lists \"") + name + "\" twice";
        order->push_back(name);
    }
    return "";
}

// What makes an entry no file of a shop, or "".
std::string entryRefusal(archive_entry* entry, const std::string& name) {
    if (name.empty()) return "an entry with no name";
    // Catches "/x", "..", "../x", "a/../b" and "a/..". The next test would refuse all of these but
    // "..", and this one comes first to give the more telling reason.
    if (name[0] == '/' || name == ".." || name.rfind("../", 0) == 0 ||
        name.find("/../") != std::string::npos || endsWith(name, "/.."))
        return "it points outside the shop";
    if (name.find('/') != std::string::npos)
        return "it names a directory, which a shop has none of";
    // The link fields are tested before the type, because a hard link in a tar file can be
    // reported with the type of a regular file.
    if (archive_entry_hardlink(entry) != nullptr) return "a hard link";
    if (archive_entry_symlink(entry) != nullptr) return "a symbolic link";
    switch (archive_entry_filetype(entry)) {
        case AE_IFREG: break;
        case AE_IFLNK: return "a symbolic link";
        case AE_IFCHR:
        case AE_IFBLK: return "a device";
        case AE_IFIFO: return "a FIFO";
        case AE_IFDIR: return "a directory";
        case AE_IFSOCK: return "a socket";
        default: return "not a regular file";
    }
    // The list's own name passes here at any position; run decides whether it stands where it
    // must.
    if (name != kListName && !isBackupName(name.c_str())) return "not a name of a shop's file";
    return "";
}

// Restores in a single pass over the archive: the list entry fills order_ and listed_, then each
// later entry is checked against them and written under its bare name. The current directory must
// therefore already be the new shop. An object serves one run, and after a refusal the caller
// removes the files in created().
class Restore {
public:
    explicit Restore(archive* a) : a_(a) {}

    // "" when every listed file is restored, else the refusal, naming the entry.
    std::string run() {
        for (bool first = true;; first = false) {
            archive_entry* entry = nullptr;
            const int status = archive_read_next_header(a_, &entry);
            if (status == ARCHIVE_EOF) break;
            if (status != ARCHIVE_OK)
                return after() + "the archive is damaged or cut short: " + errorText();
            const char* path = archive_entry_pathname(entry);
            const std::string name = path ? path : "";
            std::string refusal = entryRefusal(entry, name);
            // True in the two wrong cases: the first entry is not the list, or a later entry is.
            if (refusal.empty() && first != (name == kListName))
                refusal = first ? "the archive does not begin with the backup's list, " +
                                      std::string(kListName) + ": it is no backup of a shop"
                                : "a second list";
            if (refusal.empty()) refusal = first ? readList(entry) : restoreEntry(entry, name);
            if (!refusal.empty()) return refusal.insert(0, "\"" + name + "\": ");
            last_ = name;
        }
        // Each accepted entry has a non-empty name, so an empty last_ means that the loop met the
        // end of the archive at once.
        if (last_.empty()) return "the archive holds no entry: it is no backup of a shop";
        // Walks order_ rather than the sorted map, so the file reported is the first one missing
        // in the order of the backup.
        for (const std::string& name : order_)
            if (written_.count(name) == 0)
                return "\"" + name + "\": missing: the archive is cut short";
        return "";
    }

    const std::vector<std::string>& created() const { return created_; }
    size_t restored() const { return written_.size(); }

private:
    std::string errorText() {
        const char* e = archive_error_string(a_);
        return e ? e : "no reason given";
    }
    std::string after() const { return last_.empty() ? "" : "after \"" + last_ + "\": "; }

    // Reads the entry's data through fill, never more than `size` bytes; "" when
    // it held exactly that.
    std::string readData(la_int64_t size,
                         const std::function<std::string(const char*, size_t)>& fill) {
        char buf[64 * 1024];
        la_int64_t total = 0;
        for (;;) {
            la_ssize_t n = archive_read_data(a_, buf, sizeof buf);
            if (n < 0) return "cut short or damaged: " + errorText();
            if (n == 0) break;
            total += n;
            // Tested before fill sees the piece, so no byte beyond the claimed size reaches the
            // disk or the list's text.
            if (total > size)
                return "it holds more than the " + std::to_string(size) + " bytes it claims";
            std::string refused = fill(buf, static_cast<size_t>(n));
            if (!refused.empty()) return refused;
        }
        if (total != size)
            return "cut short: " + std::to_string(total) + " of its " + std::to_string(size) +
                   " bytes";
        return "";
    }

    std::string readList(archive_entry* entry) {
        if (!archive_entry_size_is_set(entry)) return "its size is not given";
        const la_int64_t size = archive_entry_size(entry);
        // The list is held in memory, and readData stops at the claimed size, so this limit bounds
        // that memory as well.
        if (size > kMaxListBytes) return "larger than a backup's list can be";
        std::string text;
        std::string refused = readData(size, [&](const char* d, size_t n) {
            text.append(d, n);
            return std::string();
        });
        if (!refused.empty()) return refused;
        std::string wrong = parseList(text, &order_, &listed_);
        return wrong.empty() ? "" : "the backup's list is not valid: " + wrong;
    }

    std::string restoreEntry(archive_entry* entry, const std::string& name) {
        auto found = listed_.find(name);
        if (found == listed_.end()) return "not in the backup's list of files";
        if (written_.count(name) != 0) return "a second entry of this name";
        if (!archive_entry_size_is_set(entry)) return "its size is not given";
        const la_int64_t size = archive_entry_size(entry);
        // The sizes are compared before the file is created, so a mismatch leaves nothing on the
        // disk for this entry.
        if (size != found->second.size)
            return "it claims " + std::to_string(size) + " bytes where the backup's list says " +
                   std::to_string(found->second.size);
        if (isSmallShopFile(name.c_str()) && static_cast<std::uint64_t>(size) > kMaxSmallShopFile)
            return "larger than a book file can be";
        RestoredFile out;
        if (!out.create(name.c_str(), archive_entry_perm(entry)))
            return std::string("can't be written: ") + std::strerror(errno);
        // Noted as soon as the file exists, before its data arrives, so that a file cut off
        // halfway is removed too.
        created_.push_back(name);
        uLong crc = crc32(0, nullptr, 0);
        std::string refused = readData(size, [&](const char* d, size_t n) {
            // The CRC is taken from the same pieces that are written, which spares a second read
            // of the file. It can be judged only at the end, when the bytes are already on the
            // disk; a mismatch relies on the caller's removal.
            crc = crc32(crc, reinterpret_cast<const Bytef*>(d), static_cast<uInt>(n));
            return out.write(d, n) ? "" : std::string("can't be written: ") + std::strerror(errno);
        });
        if (!refused.empty()) return refused;
        if (static_cast<std::uint32_t>(crc) != found->second.crc)
            return "its bytes are not the ones backed up (the CRC-32 differs)";
        if (!out.finish(archive_entry_mtime(entry)))
            return std::string("can't be written: ") + std::strerror(errno);
        // Reached only with the size, the CRC and finish all in order, so written_ holds complete
        // files alone, while created_ may also hold one that failed.
        written_.insert(name);
        return "";
    }

    // Borrowed: the unique_ptr in restoreShop frees it and must outlive this object.
    archive* a_;
    // The last entry accepted, the list included; it gives a damage message its "after" part.
    std::string last_;
    std::vector<std::string> order_;
    std::map<std::string, Listed> listed_;
    std::vector<std::string> created_;
    std::set<std::string> written_;
};

}  // namespace

int restoreShop(const std::string& file, const std::string& directory, Encoding encoding) {
    std::unique_ptr<archive, ArchiveReader> a(archive_read_new());
    archive_read_support_filter_all(a.get());
    archive_read_support_format_tar(a.get());
    // Opened before the chdir below, so a relative archive path is still taken from the directory
    // the user started in.
    if (archive_read_open_filename(a.get(), file.c_str(), 64 * 1024) != ARCHIVE_OK) {
        say(file, archive_error_string(a.get()) ? archive_error_string(a.get()) : "can't be read");
        return kExitProblem;
    }
    // Made absolute while the starting directory is still current; the rmdir after a failure runs
    // from "/" and needs the full path.
    const std::filesystem::path dir = std::filesystem::absolute(directory);
    const bool made = ::mkdir(dir.c_str(), 0777) == 0;
    // EEXIST is no error yet: an existing directory will do if it is empty, and if the name
    // belongs to a plain file the chdir fails.
    if (!made && errno != EEXIST) {
        say(directory, std::strerror(errno));
        return kExitProblem;
    }
    if (::chdir(dir.c_str()) != 0) {
        say(directory, std::strerror(errno));
        return kExitProblem;
    }
    if (!shopDirectoryEmpty()) {
        say(directory, "not empty: a restore makes a new shop in an empty or new directory");
        return kExitProblem;
    }
    Restore restore(a.get());
    const std::string refusal = restore.run();
    // The sync is tried only when every listed file was restored; if it fails, the restore is
    // undone like any other failure.
    if (!refusal.empty() || !syncRestored()) {
        removeRestored(restore.created());
        // Only a directory made by this run is removed, after stepping out of it. rmdir takes an
        // empty directory only, so anything left inside keeps it.
        if (made && ::chdir("/") == 0) ::rmdir(dir.c_str());
        say(file, (refusal.empty() ? std::string("the directory could not be synced") : refusal) +
                      "; nothing restored");
        return kExitProblem;
    }
    std::fprintf(stderr, "%s: %s: %zu files restored from %s; checking it\n", kProgram,
                 directory.c_str(), restore.restored(), file.c_str());
    // The exit code is the check's, so a restore that brought back every file still reports what
    // the check returns.
    return checkShop(encoding);
}

}  // namespace shop
