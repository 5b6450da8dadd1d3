// Placeholder until the book record files are written.
#include "bookstore.h"
