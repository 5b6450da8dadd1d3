// Taking a book out of the shop: its file and its index entries.
#pragma once

enum class RemoveStatus { removed, unknown, invalidName, failed };

// Under the shop lock: moves the book file aside to its temporary name, rewrites
// the index without the ISBN's entries (a new file with the old one's owner and
// mode, renamed over it), then deletes the moved file, or the one a remove cut
// off left there. The index is read and written as a stream. removed once the
// index no longer lists the ISBN and its file is gone from its name; a directory
// sync or a delete that fails after that is told on standard error. unknown: not
// listed, no file and no leftover; nothing changed.
RemoveStatus removeBook(const char* isbn);
