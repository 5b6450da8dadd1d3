// A customer's receipt: how a sale was paid, the receipt's text laid out for the
// receipt printer's columns, and its print job through CUPS's lp, which never waits.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "journal.h"
#include "settings.h"

// One book of the receipt, as its sale line was recorded.
struct ReceiptLine {
    std::string name;   // stored form ("|" for space)
    long quantity = 0;  // below zero for copies brought back
    std::string price;  // the unit price text as the book held it
    std::int64_t cents = 0;
};

// A customer sale as the receipt tells it. The number is the journal's number
// of the sale's first line, so the journal finds the receipt again.
struct Receipt {
    long long number = 0;
    std::string time;  // the payment's journal time (UTC); the receipt shows local time
    std::string till;
    std::vector<ReceiptLine> lines;
    std::int64_t totalCents = 0;
    JournalPayment payment = JournalPayment::none;
};

// The receipt's text in the shop's bytes (Latin-1, a byte a column), each line
// at most settings.receiptWidth columns and ending in "\n": the shop's name and
// address centred, date, time and till, the receipt number, a line a book (name
// cut to fit, quantity, unit price, amount), the total and how it was paid.
std::string formatReceipt(const Receipt& receipt, const ShopSettings& settings);

// The queue receipts go to: TAVORA_RECEIPT_PRINTER, or "" when it is not set (then
// no receipt is printed).
std::string receiptPrinter();

// One receipt handed to lp. The text goes through a pipe that holds it whole, so
// starting it never waits for lp, CUPS or the printer.
struct PrintJob {
    pid_t pid = -1;
    int errors = -1;        // lp's standard error, read without waiting
    std::string said;       // what lp said on it so far
    long long started = 0;  // CLOCK_MONOTONIC, in milliseconds
};

// Starts `lp -d QUEUE -t TITLE` with the text on its standard input. False, with
// the reason in *why, when lp could not be started.
bool startPrintJob(const std::string& queue, const std::string& title, const std::string& text,
                   PrintJob* job, std::string* why);

enum class PrintState { running, printed, failed };
// Looks at a started job without waiting. A job still running after
// timeoutMillis is stopped and failed. On failed, *why holds lp's first line or
// what happened to it; the job is then done with (no process left behind).
PrintState checkPrintJob(PrintJob* job, int timeoutMillis, std::string* why);

// How long a receipt may take to reach CUPS before the till says it was not printed.
constexpr int kPrintTimeoutMillis = 20000;
