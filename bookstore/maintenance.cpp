// Store operations for tools that look after a whole shop: the directory listing,
// the index and book files read as they are, removal of a book, and saves in groups.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <unordered_set>

#include "bookstore.h"
#include "shopfile.h"

using namespace shopfile;

namespace {

constexpr const char* kIndexTemp = ".index.txt.tmp";

// Opens a file of the shop for reading as it is: no file is created, a link is
// not followed, and anything but a regular file is refused.
FileState openExisting(const char* name, Descriptor* file) {
    *file = Descriptor(openRetrying(name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW));
    if (!file->valid()) {
        if (errno == ENOENT) return FileState::missing;
        return errno == ELOOP ? FileState::notRegular : FileState::unreadable;
    }
    struct stat st;
    if (::fstat(file->get(), &st) != 0) return FileState::unreadable;
    return S_ISREG(st.st_mode) ? FileState::read : FileState::notRegular;
}

FileState readIndexBytes(std::string* bytes) {
    bytes->clear();
    Descriptor file;
    FileState state = openExisting(kIndexName, &file);
    if (state != FileState::read) return state;
    char buf[64 * 1024];
    for (;;) {
        ssize_t n = ::read(file.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return FileState::unreadable;
        if (n == 0) return FileState::read;
        bytes->append(buf, static_cast<size_t>(n));
    }
}

// The hidden name a book's new file is written under before it is renamed.
std::string tempNameOf(const std::string& isbn) { return "." + isbn + ".tmp"; }

// Writes bytes to a fresh hidden file (a leftover of that name is removed first:
// the caller holds the lock, so no one else is writing it). With sync set the
// file is synced before it is closed.
bool writeFresh(const char* name, const std::string& bytes, bool sync) {
    ::unlink(name);
    Descriptor file(openRetrying(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666));
    if (!file.valid()) return false;
    bool ok = writeAll(file.get(), bytes.data(), bytes.size());
    ok = ok && (!sync || ::fsync(file.get()) == 0);
    ok = file.close() && ok;
    if (!ok) ::unlink(name);
    return ok;
}

std::string bookLine(const BookRecord& record) {
    std::string line;
    const BookField fields[] = {BookField::name, BookField::price, BookField::quantity,
                                BookField::author, BookField::publisher};
    for (BookField field : fields) {
        line += bookField(record, field);
        line += ' ';
    }
    line.back() = '\n';
    return line;
}

bool sameFields(const BookRecord& a, const BookRecord& b) {
    const BookField fields[] = {BookField::name, BookField::price, BookField::quantity,
                                BookField::author, BookField::publisher};
    return std::all_of(std::begin(fields), std::end(fields), [&](BookField f) {
        return std::strcmp(bookField(a, f), bookField(b, f)) == 0;
    });
}

// Appends the entries in one write, creating the index when it is missing.
bool appendEntries(const std::string& entries) {
    Descriptor index(openRetrying(kIndexName, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, 0666));
    if (!index.valid()) return false;
    bool ok = writeAll(index.get(), entries.data(), entries.size()) && ::fsync(index.get()) == 0;
    return index.close() && ok;
}

// One sync of the file system that holds the shop: every file written aside
// reaches the disk before any of them is renamed into place.
bool syncFileSystem() {
    Descriptor dir(openRetrying(".", O_RDONLY | O_DIRECTORY));
    return dir.valid() && ::syncfs(dir.get()) == 0;
}

}  // namespace

bool listShopEntries(std::vector<ShopEntry>* entries) {
    entries->clear();
    DIR* dir = ::opendir(".");
    if (dir == nullptr) return false;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat st;
        EntryKind kind = EntryKind::other;
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISREG(st.st_mode))
                kind = EntryKind::regular;
            else if (S_ISDIR(st.st_mode))
                kind = EntryKind::directory;
            else if (S_ISLNK(st.st_mode))
                kind = EntryKind::symlink;
        }
        entries->push_back({entry->d_name, kind});
    }
    ::closedir(dir);
    std::sort(entries->begin(), entries->end(),
              [](const ShopEntry& a, const ShopEntry& b) { return a.name < b.name; });
    return true;
}

FileState inspectBookFile(const char* isbn, BookRecord* record, int* tokens) {
    std::memset(record, 0, sizeof *record);
    *tokens = 0;
    if (!isValidBookName(isbn)) return FileState::unreadable;
    Descriptor file;
    FileState state = openExisting(isbn, &file);
    if (state != FileState::read) return state;
    char buf[512];
    ByteSource src{file.get(), buf, sizeof buf};
    char* fields[] = {record->name, record->price, record->quantity, record->author,
                      record->publisher};
    for (char* field : fields) {
        if (readToken(src, field) == 0) break;
        ++*tokens;
    }
    if (src.failed) {
        std::memset(record, 0, sizeof *record);
        *tokens = 0;
        return FileState::unreadable;
    }
    return FileState::read;
}

FileState readIndexTokens(std::vector<IndexToken>* tokens, bool* endsWithSeparator) {
    tokens->clear();
    std::string bytes;
    FileState state = readIndexBytes(&bytes);
    *endsWithSeparator = bytes.empty() || isSpace(static_cast<unsigned char>(bytes.back()));
    size_t i = 0;
    while (i < bytes.size()) {
        while (i < bytes.size() && isSpace(static_cast<unsigned char>(bytes[i]))) ++i;
        size_t start = i;
        while (i < bytes.size() && !isSpace(static_cast<unsigned char>(bytes[i]))) ++i;
        if (i > start) {
            size_t length = i - start;
            tokens->push_back({bytes.substr(start, std::min<size_t>(length, kFieldSize - 1)),
                               length > kFieldSize - 1});
        }
    }
    return state;
}

RemoveStatus removeBook(const char* isbn) {
    if (!isValidBookName(isbn)) return RemoveStatus::invalidName;
    ShopLock lock;
    if (!lock.held()) return RemoveStatus::failed;

    std::string index;
    FileState indexState = readIndexBytes(&index);
    if (indexState != FileState::read && indexState != FileState::missing)
        return RemoveStatus::failed;
    // The index without the ISBN's entries, every other byte kept as it was; an
    // entry's one following separator goes with it.
    const std::string wanted = isbn;
    std::string kept;
    bool listed = false;
    size_t i = 0;
    while (i < index.size()) {
        size_t start = i;
        while (i < index.size() && !isSpace(static_cast<unsigned char>(index[i]))) ++i;
        if (i > start && index.compare(start, i - start, wanted) == 0) {
            listed = true;
            if (i < index.size()) ++i;
            continue;
        }
        if (i == start) ++i;  // a separator
        kept.append(index, start, i - start);
    }

    struct stat st;
    bool hasFile = ::fstatat(AT_FDCWD, isbn, &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!listed && !hasFile) return RemoveStatus::unknown;
    if (hasFile && !S_ISREG(st.st_mode)) return RemoveStatus::failed;

    // The book goes aside first, so that a crash at any point never leaves a book
    // file the index no longer lists; a hidden leftover is reused by the next write.
    const std::string temp = tempNameOf(wanted);
    if (hasFile) {
        ::unlink(temp.c_str());
        if (::rename(isbn, temp.c_str()) != 0) return RemoveStatus::failed;
    }
    if (listed) {
        if (!writeFresh(kIndexTemp, kept, true) || ::rename(kIndexTemp, kIndexName) != 0) {
            ::unlink(kIndexTemp);
            if (hasFile) ::rename(temp.c_str(), isbn);
            return RemoveStatus::failed;
        }
        if (!syncDirectory()) return RemoveStatus::failed;
    }
    if (hasFile && ::unlink(temp.c_str()) != 0) return RemoveStatus::failed;
    return syncDirectory() ? RemoveStatus::removed : RemoveStatus::failed;
}

size_t saveTypedBooks(const TypedBook* books, size_t count, bool write, int maxMillis,
                      SaveResult* results) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const SaveResult failed{SaveOutcome::refused, "Not saved: write failed"};

    // A dry run takes no lock: it would create the lock file.
    std::optional<ShopLock> lock;
    if (write) lock.emplace();
    const bool locked = !write || lock->held();
    std::vector<IndexToken> tokens;
    bool endsWithSeparator;
    readIndexTokens(&tokens, &endsWithSeparator);
    std::unordered_set<std::string> listed;
    for (const IndexToken& token : tokens)
        if (!token.tooLong) listed.insert(token.text);

    std::vector<size_t> pending;  // books whose new file waits to be renamed
    std::string newEntries;
    std::unordered_set<std::string> seen;
    size_t n = 0;
    for (; n < count; ++n) {
        if (n > 0 && Clock::now() - start >= std::chrono::milliseconds(maxMillis)) break;
        const TypedBook& book = books[n];
        // A second row of one ISBN must see the first one written.
        if (!seen.insert(book.isbn).second) break;
        const char* isbn = book.isbn.c_str();
        const char* typed[kTypedBookFields];
        for (int f = 0; f < kTypedBookFields; ++f) typed[f] = book.typed[f].c_str();
        SaveResult& result = results[n];
        if (const char* refusal = typedBookRefusal(isbn, typed)) {
            result = {SaveOutcome::refused, refusal};
            continue;
        }
        BookRecord record;
        int fields;
        FileState state = inspectBookFile(isbn, &record, &fields);
        if (!locked || state == FileState::notRegular || state == FileState::unreadable) {
            result = failed;
            continue;
        }
        const BookRecord before = record;
        UpdateAction action = mergeTypedBook(record, fields > 0, typed);
        if (action == UpdateAction::keep) {
            result = {SaveOutcome::refused, "Not saved: fill in every field"};
            continue;
        }
        const bool index = action == UpdateAction::writeAndIndex && listed.count(book.isbn) == 0;
        SaveOutcome outcome = SaveOutcome::changed;
        if (action == UpdateAction::writeAndIndex)
            outcome = SaveOutcome::created;
        else if (fields == kTypedBookFields && sameFields(before, record))
            outcome = SaveOutcome::unchanged;
        if (write && outcome != SaveOutcome::unchanged) {
            if (!writeFresh(tempNameOf(book.isbn).c_str(), bookLine(record), false)) {
                result = failed;
                continue;
            }
            pending.push_back(n);
        }
        if (index) {
            newEntries += book.isbn + ' ';
            listed.insert(book.isbn);
        }
        result = {outcome, "File saved!"};
    }
    if (!write || (pending.empty() && newEntries.empty())) return n;

    // Listed first, as for a single save: a crash before the renames leaves an
    // entry whose book reads empty, never a book the index does not list.
    bool ok = (newEntries.empty() || appendEntries(newEntries)) && syncFileSystem();
    for (size_t i : pending) {
        const std::string temp = tempNameOf(books[i].isbn);
        if (!ok || ::rename(temp.c_str(), books[i].isbn.c_str()) != 0) {
            ::unlink(temp.c_str());
            results[i] = failed;
        }
    }
    if (!syncDirectory())
        for (size_t i : pending) results[i] = failed;
    return n;
}
