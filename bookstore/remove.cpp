// The removal of a book: its file moved aside, the index rewritten without it,
// on record first.
#include "remove.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "journal.h"
#include "lockfile.h"
#include "survey.h"
#include "tempfile.h"
#include "tokens.h"

using namespace shopfile;

namespace {

// Copies the index to `out` without the ISBN's entries, every other byte kept as
// it was; an entry's one following separator goes with it. Read and written in
// pieces of the reader's buffer, so the index is never held whole. *listed tells
// whether an entry was left out.
class IndexWithout {
public:
    IndexWithout(const std::string& isbn, int out) : isbn_(isbn), out_(out) {}

    bool copy(IndexReader& in, bool* listed) {
        ByteSource& src = in.source;
        while (src.pos < src.len || src.fill()) {
            for (; src.pos < src.len; ++src.pos) take(src.buf[src.pos]);
            if (!flushFull()) return false;
        }
        if (src.failed) return false;
        if (inToken_ && !passing_ && token_ == isbn_)
            listed_ = true;
        else
            pending_ += token_;
        *listed = listed_;
        return flush();
    }

private:
    void take(char c) {
        if (isSpace(static_cast<unsigned char>(c))) {
            const bool match = inToken_ && !passing_ && token_ == isbn_;
            if (inToken_ && !match) pending_ += token_;
            inToken_ = passing_ = false;
            token_.clear();
            if (match)
                listed_ = true;  // and its separator is dropped
            else
                pending_ += c;
            return;
        }
        inToken_ = true;
        if (passing_) {
            pending_ += c;
            return;
        }
        token_ += c;
        // Longer than the ISBN: no match, and nothing more to hold back.
        if (token_.size() > isbn_.size()) {
            pending_ += token_;
            token_.clear();
            passing_ = true;
        }
    }
    bool flushFull() { return pending_.size() < kFlushAt || flush(); }
    bool flush() {
        bool ok = writeAll(out_, pending_.data(), pending_.size());
        pending_.clear();
        return ok;
    }

    static constexpr size_t kFlushAt = 64 * 1024;
    const std::string& isbn_;
    int out_;
    std::string token_;    // the token being read, while it could still be the ISBN
    std::string pending_;  // bytes kept, not yet written
    bool inToken_ = false;
    bool passing_ = false;  // inside a token longer than the ISBN
    bool listed_ = false;
};

// The shop without the ISBN's index entries: the index's bytes less them go to
// its temporary file with the old index's owner and mode, which is renamed over
// it when it still holds the file read. *listed tells whether it listed the ISBN;
// when it did not, nothing is renamed.
bool rewriteIndexWithout(const std::string& isbn, IndexReader& index, const struct stat& old,
                         bool* listed) {
    const FileId read = idOf(old);
    // The leftover of a killed remove, or anything planted under the name, goes.
    Temporary temp;
    Descriptor file(createTemporary(&temp, temporaryName(kIndexName), &old));
    if (!file.valid()) return false;
    IndexWithout without(isbn, file.get());
    const bool copied = without.copy(index, listed);
    if (copied && !*listed) {
        file.close();
        abandonTemporary(temp);
        return true;
    }
    if (!copied) {
        file.close();
        abandonTemporary(temp);
        return false;
    }
    if (!finishTemporary(file, temp, true)) return false;
    if (stillHolds(kIndexName, read)) return commitTemporary(temp, kIndexName);
    abandonTemporary(temp);
    return false;
}

}  // namespace

RemoveStatus removeBook(const char* isbn) {
    if (!isValidBookName(isbn)) return RemoveStatus::invalidName;
    ShopLock lock;
    if (!lock.held()) return RemoveStatus::failed;

    Descriptor indexFile;
    struct stat indexStat;
    FileState indexState = openExisting(kIndexName, &indexFile, &indexStat);
    if (indexState != FileState::ok && indexState != FileState::missing)
        return RemoveStatus::failed;

    struct stat st;
    bool hasFile = statName(isbn, &st);
    if (hasFile && !S_ISREG(st.st_mode)) return RemoveStatus::failed;
    // The book's hidden temporary file, left by a remove or a save that was cut
    // off; under the lock no save is writing it.
    const std::string wanted = isbn;
    const std::string temp = temporaryName(isbn);
    struct stat tempSt;
    const bool leftover = statName(temp.c_str(), &tempSt) && !S_ISDIR(tempSt.st_mode);

    // On record first: a remove cut off after the line leaves the book in place
    // and a line that the check names. A remove that changes nothing after all
    // takes its line back.
    // A book that can't be read as one (a second hard link, say) is still
    // removed, on record without its stock and name.
    BookRecord old{};
    int fields = 0;
    const bool seen = hasFile && inspectBookFile(isbn, &old, &fields) == FileState::ok;
    ChangeNote note;
    note.kind = JournalKind::remove;
    std::vector<JournalFields> line{changeLine(isbn, &note, seen ? &old : nullptr, nullptr)};
    JournalMark journalMark;
    if (!appendJournal(&line, &journalMark)) return RemoveStatus::failed;
    if (!ShopLock::stillHeld()) {
        withdrawJournal(journalMark);
        return RemoveStatus::failed;
    }

    // The book goes aside first, so that a crash at any point never leaves a book
    // file the index no longer lists; the next remove of it deletes it.
    if (hasFile) {
        removeName(temp.c_str());
        if (!renameName(isbn, temp.c_str())) {
            withdrawJournal(journalMark);
            return RemoveStatus::failed;
        }
    }
    bool listed = false;
    if (indexState == FileState::ok) {
        IndexReader index(indexFile.release());
        if (!rewriteIndexWithout(wanted, index, indexStat, &listed)) {
            if (!hasFile || renameName(temp.c_str(), isbn)) withdrawJournal(journalMark);
            return RemoveStatus::failed;
        }
        if (listed) syncDirectoryOrSay(kIndexName);
    }
    if (!listed && !hasFile && !leftover) {
        withdrawJournal(journalMark);
        return RemoveStatus::unknown;
    }
    // Out of the index, the book is removed; a file that stays behind under its
    // hidden name is told, and the next remove of the ISBN deletes it.
    if ((hasFile || leftover) && !removeName(temp.c_str()))
        std::fprintf(stderr, "%s: removed, but its old record is left in %s: %s\n", isbn,
                     temp.c_str(), std::strerror(errno));
    else if (hasFile || leftover)
        syncDirectoryOrSay(isbn);
    return RemoveStatus::removed;
}
