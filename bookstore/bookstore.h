// The shop's book record files (one file per book, and "index.txt", in the
// current directory) and the program frame that the three programs share.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "journal.h"   // the shop journal: a line for every change of a book
#include "money.h"     // amounts in whole cents and the till's quantity rule
#include "receipt.h"   // a customer sale's receipt and its print job
#include "settings.h"  // the shop's settings file

// ---------------------------------------------------------------- records

constexpr int kFieldSize = 50;  // 49 characters and a terminator

// One book, in file order. Name, author and publisher in stored form ("|" for space).
struct BookRecord {
    char name[kFieldSize];
    char price[kFieldSize];
    char quantity[kFieldSize];
    char author[kFieldSize];
    char publisher[kFieldSize];
};

enum class BookField { name, price, quantity, author, publisher };
char* bookField(BookRecord& record, BookField field);
const char* bookField(const BookRecord& record, BookField field);

// ---------------------------------------------------------------- names

// Whether a name from outside (a typed ISBN, an index entry) may name a book file:
// 1 to 49 bytes, no "/", whitespace or control byte, no leading "." (which keeps
// out the lock file and the temporary files), not "index.txt" in any letter case.
bool isValidBookName(const char* isbn);

// ---------------------------------------------------------------- book files

// Reads up to five tokens into the record (emptied first). With create set, a
// missing file is created empty. False, with an empty record, when the name is not
// valid or the file can't be read as a book: it is a symbolic link, anything but a
// regular file, or a file with a second hard link. A file that holds more than
// 64 KiB before its fifth token ends reads as far as that, its token cut.
bool readBookRecord(const char* isbn, BookRecord* record, bool create);

// Replaces the book file atomically with the record's line, keeping its mode and,
// where the program may, its owner and group. A book file that is a symbolic link
// or has a second hard link is not replaced. False on any failure; true once the
// new file has its name (a directory sync that fails after it is only told on
// standard error).
bool writeBookRecord(const char* isbn, const BookRecord& record);

// Appends the ISBN and one space to "index.txt" in one write, with a space before
// it when the index does not end with whitespace. False on any failure, after
// which the index holds what it held.
bool appendToIndex(const char* isbn);

// Whether "index.txt" already lists the ISBN.
bool indexLists(const char* isbn);

// ---------------------------------------------------------------- the locked update

enum class UpdateStatus {
    written,         // the change was written (and indexed, where asked)
    invalidName,     // the ISBN fails the name check; no file touched
    unchanged,       // the change declined to write; no file touched
    writeFailed,     // the book file or the index could not be written (or the lock taken)
    recordNotValid,  // the stored record did not read back whole; no file touched
};

// What a change asks for once it has seen the record.
enum class UpdateAction {
    keep,           // write nothing
    write,          // replace the book file with the changed record
    writeAndIndex,  // a new book (the file held no token): list the ISBN in the index
                    // if it isn't yet, then write the file; a failed append writes
                    // nothing
};

// What the locked read found in the book file. It converts to `exists`, for a
// change that asks only whether there is a book.
struct StoredBook {
    bool exists;  // the file held at least one token
    bool whole;   // every token fit its field whole, and no sixth token followed
    operator bool() const { return exists; }  // NOLINT(google-explicit-constructor)
};

// One locked read-modify-write of a book: under the shop's exclusive lock, reads
// the record (without creating the file), lets change edit it, and writes it back
// as the change asks. A record that did not read back whole is never written
// (recordNotValid): its cut end or its sixth token would be lost. A new book is
// listed in the index before its file is written. Every write is put on record
// first: the journal line (what the note says, which change may fill in; a save
// without one) is appended and synced before the book file is renamed into
// place, and a journal that can't be written fails the change (writeFailed).
UpdateStatus updateBookRecord(
    const char* isbn,
    const std::function<UpdateAction(BookRecord& record, const StoredBook& stored)>& change,
    ChangeNote* note = nullptr);

// ---------------------------------------------------------------- the save

// Typed texts in file order: name, price, quantity, author, publisher, with
// spaces (not "|") in name, author and publisher.
constexpr int kTypedBookFields = 5;

// Creates the book, listing it in the index, or replaces the fields typed here
// (an empty text keeps the stored field), as one locked read-modify-write after
// the checks of typed texts. With keepEqualNumbers a typed price or quantity of
// the stored number's value ("13.5" over "13.50") keeps the stored text. Returns
// the status text: "File saved!" or the first reason it was not saved. The
// journal names the change by kind (an import's saves are "import").
const char* saveTypedBook(const char* isbn, const char* const typed[kTypedBookFields],
                          bool keepEqualNumbers = false, JournalKind kind = JournalKind::save);

// ---------------------------------------------------------------- numbers

// Reads a price, quantity or stock text: the longest decimal prefix after leading
// whitespace (optional sign, digits, optional point and digits, optional exponent),
// 0 when there is none. "0x10" and "inf" read 0; "1e400" reads as infinite. With
// end given, *end is the first character after the number (text itself when
// there is none), so a caller can ask whether the whole text is a number.
double readDecimal(const char* text, const char** end = nullptr);

// Whether the whole text, leading whitespace aside, is one decimal number; its
// value goes to *value.
bool readWholeNumber(const char* text, double* value);

// Whether both texts are whole decimal numbers (as readWholeNumber takes them) of
// exactly the same value: "13.50" and "13.5", "3." and "3", "11.00" and "1.1e1"
// are; "0.1" and "0.10000000000000001" are not, though they read as one double.
bool sameDecimal(const char* a, const char* b);

// ---------------------------------------------------------------- the index

struct IndexReader;
IndexReader* openIndex();  // creates an empty "index.txt" when missing
bool readIndexEntry(IndexReader* reader, char entry[kFieldSize]);
void closeIndex(IndexReader* reader);

// How the walk reads the listed books: ahead, on a few threads at once, so that
// the waits of a network disk overlap; or one at a time on the calling thread.
// Both give the same result and leave the same files.
enum class WalkReads { ahead, sequential };

// Walks the index in order, reading each listed book (created empty when missing)
// and stops at the first whose field equals key byte for byte. On a match the
// entry and the record are filled and true is returned. No file is created for
// an entry after the match, and no thread outlives the call.
bool findBookByField(BookField field, const char* key, char isbn[kFieldSize], BookRecord* record,
                     WalkReads reads = WalkReads::ahead);

// ---------------------------------------------------------------- field forms

void fieldToDisplay(const char* src, char dst[kFieldSize]);  // "|" becomes space
void fieldToStore(const char* src, char dst[kFieldSize]);    // space becomes "|"

// ---------------------------------------------------------------- program frame

struct FrameConstants {
    int x, y;           // window position
    int width, height;  // client size
    const char* title;
    // Mesa's software renderer draws this window on the program's own thread unless the
    // user sets LP_NUM_THREADS: where that costs no measure, as for the smaller windows.
    bool rendererOnOwnThread;
};
extern const FrameConstants kSaleFrame;    // tavora
extern const FrameConstants kSearchFrame;  // tavora_search
extern const FrameConstants kUpdateFrame;  // tavora_update

extern int fileMenu;
extern int aboutMenu;

constexpr int kAboutEntries = 7;  // values 2 to 8
extern const char* const kAboutLines[kAboutEntries];

void createMenus();            // File and About, in the current window
void menuSelected(int value);  // File, Exit ends the program with status 0
// The program's own menu entries: values above the About entries' (9 on) that
// menuSelected passes on.
void setMenuChoice(void (*chosen)(int value));
void addMenuBar();  // the pulldown bar with "File" and the help entry "About"

// On standard error, the warning of sharedDiskWarning for the current directory.
void warnOfSharedDisk();

// Start-up: the shared-disk warning, window, buildScreen, the toolkit's callbacks, the GLUT main
// loop.
[[noreturn]] void runProgram(int argc, char** argv, const FrameConstants& frame,
                             void (*buildScreen)());

// ---------------------------------------------------------------- shop maintenance
// For tools that look after a whole shop (tavora-shop): the directory, the index
// as it is, book files read without creating them, removal, and saves in groups.

// The first reason why typed texts cannot be saved ("Not saved: ..."), or null.
const char* typedBookRefusal(const char* isbn, const char* const typed[kTypedBookFields]);

// The save's change of a record read from its file (exists: the file held a token);
// keepEqualNumbers as for saveTypedBook.
UpdateAction mergeTypedBook(BookRecord& record, bool exists,
                            const char* const typed[kTypedBookFields],
                            bool keepEqualNumbers = false);

enum class EntryKind { regular, directory, symlink, other };
struct ShopEntry {
    std::string name;
    EntryKind kind;  // as the directory holds it; links are not followed
};
// Every entry of the shop directory but "." and "..", sorted by name. False when
// the directory can't be read.
bool listShopEntries(std::vector<ShopEntry>* entries);

enum class FileState { read, missing, notRegular, unreadable };

// Reads a book file without creating it or following a link. tokens: how many of
// the five fields the file supplied (0 for an empty file); whole: every token fit
// its field and no sixth followed (a save refuses a record that is not whole).
FileState inspectBookFile(const char* isbn, BookRecord* record, int* tokens, bool* whole = nullptr);

struct IndexToken {
    std::string text;  // at most 49 bytes
    bool tooLong;      // the token in the file was longer and is cut here
};
// Every token of "index.txt" in order, without creating it; endsWithSeparator
// tells whether its last byte is whitespace (true for an empty index).
FileState readIndexTokens(std::vector<IndexToken>* tokens, bool* endsWithSeparator);

enum class RemoveStatus { removed, unknown, invalidName, failed };
// Under the shop lock: moves the book file aside to its temporary name, rewrites
// the index without the ISBN's entries (a new file with the old one's owner and
// mode, renamed over it), then deletes the moved file, or the one a remove cut
// off left there. The index is read and written as a stream. removed once the
// index no longer lists the ISBN and its file is gone from its name; a directory
// sync or a delete that fails after that is told on standard error. unknown: not
// listed, no file and no leftover; nothing changed.
RemoveStatus removeBook(const char* isbn);

struct TypedBook {
    std::string isbn;
    std::string typed[kTypedBookFields];  // as for saveTypedBook
};
enum class SaveOutcome { created, changed, unchanged, refused };
struct SaveResult {
    SaveOutcome outcome;
    const char* status;  // saveTypedBook's status text; "File saved!" when not refused
};

// Saves books in order, each exactly as saveTypedBook with keepEqualNumbers would
// (a spreadsheet's "13.5" leaves a stored "13.50" alone), as one group: each
// book is read, merged and its new file written aside, then one sync of the file
// system; then under the shop lock the group's new ISBNs are appended to the
// index in one write, each book still as it was read is renamed into place (one
// that changed meanwhile is saved again as a single save), and the directory is
// synced. Stops after maxMillis of work or before an ISBN the group already
// holds; returns how many books it took (at least one), or 0 when the import's
// lock or the shop lock could not be had within the lock's wait, in which case
// nothing was written and no result filled. With write false nothing
// is written (and no lock taken) and the results say what would happen, a second
// book of one ISBN seeing what the first would leave.
size_t saveTypedBooks(const TypedBook* books, size_t count, bool write, int maxMillis,
                      SaveResult* results);

// ---------------------------------------------------------------- shared disks
// For tills on several machines: what the mount table says about the shop's disk,
// and the files of tavora-shop's self-test of a shared shop.

// What the suite knows of one kind of file system, by its name in the mount table.
struct DiskKind {
    const char* type;  // "nfs4", "fuse.glusterfs", ...
    const char* name;  // for people: "GlusterFS"
    bool network;      // reached by other machines
    // What the shop needs of it to lose no sale, one sentence; null for a local disk.
    const char* needs;
    // Whether the settings it needs can all be read in the mount table: then a
    // mount that has them is not warned about, and one with any of unsafeOptions
    // is. Otherwise every mount of it is warned about.
    bool settingsSeen;
    // Mount options (whole, or up to their "=") that lose sales; null-terminated.
    const char* const* unsafeOptions;
    // For a network kind that keeps every sale as it comes but can make one wait:
    // the settings that keep the wait short, one phrase; null otherwise.
    const char* shortWait = nullptr;
};
extern const DiskKind kDiskKinds[];
extern const size_t kDiskKindCount;

struct ShopDisk {
    std::string type;        // as the mount table names it; "" when not found
    std::string mountPoint;  // where it is mounted
    std::string source;      // what is mounted: "server:/export", a device
    std::string options;     // the mount's options, comma separated
    const DiskKind* kind;    // null for a kind the table does not hold
};

// The file system that holds the directory, from /proc/self/mountinfo (by device
// number). False when it can't be told.
bool findShopDisk(const char* directory, ShopDisk* disk);

// When the shop is on a network file system that the suite has not been shown
// safe on with the settings it sees: one sentence that names it, says what it
// needs and where the guide tells more. "" for a local disk or a safe setting.
std::string sharedDiskWarning(const ShopDisk& disk);

// When the shop is on a network file system of a kind that keeps every sale of
// tills on several machines: one sentence that names it and the settings that
// keep a sale's wait short. "" for any other disk.
std::string sharedDiskNote(const ShopDisk& disk);

// The self-test's files: hidden names beginning ".tavora-selftest.", which the
// name check refuses as ISBNs, at most 49 bytes of letters, digits, ".", "-" and
// "_". Read and written exactly as a sale reads and writes a book.
constexpr const char* kSelfTestPrefix = ".tavora-selftest.";
bool isSelfTestName(const char* name);

// The shop lock, held for the scope's lifetime as a sale holds it; held() is false
// when another program kept it past the sale's wait.
class SelfTestLock {
public:
    SelfTestLock();
    ~SelfTestLock();
    SelfTestLock(const SelfTestLock&) = delete;
    SelfTestLock& operator=(const SelfTestLock&) = delete;
    bool held() const;

private:
    struct Held;
    Held* held_;
};

// Reads the file as a sale reads a book under the lock: tokens gets how many of
// the five fields it held. errno tells why a read failed (ESTALE for a disk
// that stayed out of date).
FileState readSelfTestFile(const char* name, BookRecord* record, int* tokens);
// Writes the record as a sale writes a book: its temporary file, synced, renamed
// over the name, the directory synced. Called under a SelfTestLock.
bool writeSelfTestFile(const char* name, const BookRecord& record);
// Makes the file exclusively (O_CREAT | O_EXCL): false with errno EEXIST when the
// name is taken.
bool createSelfTestFile(const char* name);
bool removeSelfTestFile(const char* name);  // true when it is gone

// How many opens of this process met ESTALE and were tried again, and how many
// failed after every try.
struct StaleOpens {
    long retried;
    long failed;
};
StaleOpens staleOpens();
