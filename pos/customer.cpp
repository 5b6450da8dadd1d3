// A customer's sale: its books and running total, its end with the payment line,
// and its receipts, handed to lp and watched from a GLUT timer so that a printer
// that is missing, refuses or hangs never holds the till.
#include "customer.h"

#include <GL/freeglut.h>

#include <cstdio>
#include <vector>

#include "sale.h"

char saleText[kSaleTextSize] = {};

namespace {

// GLUT's callbacks carry no user data: the open sale and the receipts on their
// way to the printer live here for the whole run.
struct OpenSale {
    long long number = 0;  // the journal number of its first line; 0 while none is open
    std::vector<SoldBook> books;
    long copies = 0;
    std::int64_t cents = 0;
};
OpenSale openSale;

struct ReceiptJob {
    long long number;
    PrintJob job;
};
std::vector<ReceiptJob> printing;
bool watching = false;  // a timer is set to look at the jobs

char emptyLine[] = "";
char* amountLines[] = {totalText, nullptr};
char* amountAndSaleLines[] = {totalText, saleText, nullptr};
char* saleLines[] = {emptyLine, saleText, nullptr};
char* noLines[] = {nullptr};
char** shownLines = noLines;  // what the total list was last given

void setLines(char** lines) {
    shownLines = lines;
    muiSetTextListStrings(totalList, lines);
}

template <std::size_t N>
void copyText(char (&dst)[N], const char* src) {
    std::snprintf(dst, N, "%s", src);
}

std::string amount(std::int64_t cents) {
    char text[kCentsTextSize];
    formatCents(cents, text, sizeof text);
    return text;
}

void showRunningTotal() {
    std::snprintf(saleText, sizeof saleText, "Sale: %ld %s %s", openSale.copies,
                  openSale.copies == 1 || openSale.copies == -1 ? "book" : "books",
                  amount(openSale.cents).c_str());
}

constexpr int kWatchMillis = 200;

void watchReceipts(int);

void keepWatching() {
    if (watching || printing.empty()) return;
    watching = true;
    glutTimerFunc(kWatchMillis, watchReceipts, 0);
}

// A receipt that did not print is said in one line, on screen and on standard
// error, and the till goes on: the sale is on record and the receipt can be
// printed again from the journal (tavora-shop receipt N --print).
void watchReceipts(int) {
    watching = false;
    for (auto it = printing.begin(); it != printing.end();) {
        std::string why;
        const PrintState state = checkPrintJob(&it->job, kPrintTimeoutMillis, &why);
        if (state == PrintState::running) {
            ++it;
            continue;
        }
        if (state == PrintState::failed) {
            std::snprintf(saleText, sizeof saleText, "Receipt %lld not printed", it->number);
            std::fprintf(stderr, "tavora: receipt %lld not printed: %s\n", it->number, why.c_str());
            if (shownLines == noLines) setLines(saleLines);
            if (shownLines == amountLines) setLines(amountAndSaleLines);
            glutPostRedisplay();
        }
        it = printing.erase(it);
    }
    keepWatching();
}

void printReceipt(const Receipt& receipt) {
    const std::string queue = receiptPrinter();
    if (queue.empty()) return;
    ReceiptJob job{receipt.number, {}};
    std::string why;
    const std::string title = "Receipt " + std::to_string(receipt.number);
    if (!startPrintJob(queue, title, formatReceipt(receipt, shopSettings()), &job.job, &why)) {
        std::snprintf(saleText, sizeof saleText, "Receipt %lld not printed", receipt.number);
        std::fprintf(stderr, "tavora: receipt %lld not printed: %s\n", receipt.number, why.c_str());
        return;
    }
    printing.push_back(job);
    keepWatching();
}

}  // namespace

long long customerSaleForNextLine() {
    return openSale.number != 0 ? openSale.number : kStartsCustomerSale;
}

bool customerSaleTakes(std::int64_t cents) {
    std::int64_t sum;
    return !__builtin_add_overflow(openSale.cents, cents, &sum);
}

void addToCustomerSale(const SoldBook& book, long long seq) {
    if (openSale.number == 0) openSale.number = seq;
    openSale.books.push_back(book);
    openSale.copies += book.quantity;
    openSale.cents += book.cents;
    if (openSale.books.size() > 1) showRunningTotal();
}

void showTotalList(bool amountShown) {
    const bool running = openSale.books.size() > 1;
    if (!running) saleText[0] = '\0';
    if (running)
        setLines(amountShown ? amountAndSaleLines : saleLines);
    else
        setLines(amountShown ? amountLines : noLines);
}

void endCustomerSale(JournalPayment payment) {
    if (openSale.books.empty()) {
        copyText(totalText, "No sale to end");
        saleText[0] = '\0';
        setLines(amountLines);
        return;
    }
    Receipt receipt;
    if (!recordPayment(openSale.number, payment, openSale.copies, openSale.cents, nullptr,
                       &receipt.time)) {
        copyText(totalText, "Payment not recorded");
        setLines(openSale.books.size() > 1 ? amountAndSaleLines : amountLines);
        return;
    }
    receipt.number = openSale.number;
    receipt.till = journalTill();
    receipt.totalCents = openSale.cents;
    receipt.payment = payment;
    for (const SoldBook& book : openSale.books)
        receipt.lines.push_back({book.name, book.quantity, book.price, book.cents});
    copyText(totalText, amount(openSale.cents).c_str());
    std::snprintf(saleText, sizeof saleText, "%s, receipt %lld",
                  payment == JournalPayment::card ? "Paid by card" : "Paid in cash",
                  openSale.number);
    openSale = OpenSale{};
    printReceipt(receipt);
    setLines(amountAndSaleLines);
    // The next scan is the next customer's first book.
    muiSelectTextboxText(itemIdBox);
}

void saleSpecialKey(int key, int, int) {
    if (key == GLUT_KEY_F2) endCustomerSale(JournalPayment::cash);
    if (key == GLUT_KEY_F3) endCustomerSale(JournalPayment::card);
}

void saleMenuChosen(int value) {
    if (value == kMenuPaidInCash) endCustomerSale(JournalPayment::cash);
    if (value == kMenuPaidByCard) endCustomerSale(JournalPayment::card);
}

void resetCustomerSale() {
    openSale = OpenSale{};
    saleText[0] = '\0';
    for (ReceiptJob& job : printing) {
        std::string why;
        checkPrintJob(&job.job, 0, &why);
    }
    printing.clear();
    watching = false;
    shownLines = noLines;
}
