// The store, whole: every header of the bookstore library, for code that wants
// all of it. New code includes the headers it needs.
#pragma once

#include "backup.h"          // the backup's snapshot of the shop and the restore's writes
#include "bookfile.h"        // one book's file, read and written whole
#include "decimal.h"         // the grammar of numbers
#include "import_group.h"    // the import's saves in groups
#include "index.h"           // "index.txt"
#include "isbn.h"            // which names are ISBNs, their digits and check digits
#include "journal.h"         // the shop journal: a line for every change of a book
#include "listed.h"          // the names the index lists, in bounded memory
#include "lockfile.h"        // the shop lock
#include "money.h"           // amounts in whole cents and the till's quantity rule
#include "receipt.h"         // a customer sale's receipt and its print job
#include "record.h"          // the book record and its names
#include "remove.h"          // a book taken out of the shop
#include "save.h"            // the save of typed texts
#include "selftest_files.h"  // the shared-shop self-test's files
#include "settings.h"        // the shop's settings file
#include "shareddisk.h"      // the shop's disk, for tills on several machines
#include "store.h"           // the locked update
#include "survey.h"          // the shop as it is, for the shop tool
#include "tax.h"             // the tax a price holds
#include "void.h"            // a sale or return taken back
#include "walk.h"            // the search's walk of the index
