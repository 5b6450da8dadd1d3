// receipt: a customer sale's receipt again from the journal, as text, to the
// receipt printer, or as a PDF (libharu, with the PDF's own Courier, so that no
// font file is needed) for sending by e-mail.
#include <hpdf.h>

#include <chrono>
#include <thread>

#include "shop.h"

namespace shop {

namespace {

// The receipt of customer sale `number` (0: the last one ended), from its lines
// and its payment line. False, said, when the journal holds no such sale.
bool receiptFromJournal(long long number, Receipt* receipt, bool* ended) {
    long long last = 0;
    std::vector<Receipt> none;
    Receipt found;
    bool paid = false;
    bool any = false;
    // With no number given the last payment names the sale, which the first
    // read finds; the second reads its lines.
    if (number == 0) {
        if (!readForReport([&](const JournalLine& line) {
                if (line.kind == JournalKind::paid) last = line.sale;
            }))
            return false;
        if (last == 0) {
            say(kJournalName, "no customer sale has ended yet");
            return false;
        }
        number = last;
    }
    if (!readForReport([&](const JournalLine& line) {
            if (line.sale != number) return;
            if (line.kind == JournalKind::paid) {
                paid = true;
                found.time = std::string(line.time);
                found.till = std::string(line.till);
                found.totalCents = line.cents;
                found.payment = line.payment;
                return;
            }
            // A void taken later is not on the receipt the customer was given.
            if (line.kind != JournalKind::sale && line.kind != JournalKind::returned) return;
            if (!any) {
                found.time = std::string(line.time);
                found.till = std::string(line.till);
            }
            any = true;
            found.lines.push_back(
                {std::string(line.name), line.quantity, std::string(line.price), line.cents});
            if (!paid) found.totalCents += line.cents;
        }))
        return false;
    if (!any && !paid) {
        say("receipt " + std::to_string(number), "no such customer sale in the journal");
        return false;
    }
    found.number = number;
    *receipt = found;
    *ended = paid;
    return true;
}

bool printReceiptNow(const Receipt& receipt, const std::string& text) {
    const std::string queue = receiptPrinter();
    if (queue.empty()) {
        say("--print", "TAVORA_RECEIPT_PRINTER names no printer");
        return false;
    }
    PrintJob job;
    std::string why;
    const std::string title = "Receipt " + std::to_string(receipt.number);
    if (!startPrintJob(queue, title, text, &job, &why)) {
        say(queue, why);
        return false;
    }
    for (;;) {
        const PrintState state = checkPrintJob(&job, kPrintTimeoutMillis, &why);
        if (state == PrintState::printed) return true;
        if (state == PrintState::failed) {
            say(queue, why);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void onPdfError(HPDF_STATUS, HPDF_STATUS, void*) {}

// One page as wide as the receipt's columns, in 9-point Courier (each column
// 5.4 points), the text's Latin-1 bytes in the PDF's WinAnsi encoding, which
// has every Latin-1 letter at the same byte.
bool writePdf(const std::string& path, const std::string& text, int columns) {
    HPDF_Doc pdf = HPDF_New(onPdfError, nullptr);
    if (!pdf) return false;
    constexpr float kSize = 9, kLeading = 11, kMargin = 18;
    int lines = 0;
    for (char c : text) lines += c == '\n' ? 1 : 0;
    HPDF_Page page = HPDF_AddPage(pdf);
    HPDF_Font font = HPDF_GetFont(pdf, "Courier", "WinAnsiEncoding");
    HPDF_Page_SetWidth(page, columns * kSize * 0.6f + 2 * kMargin);
    HPDF_Page_SetHeight(page, lines * kLeading + 2 * kMargin);
    HPDF_Page_BeginText(page);
    HPDF_Page_SetFontAndSize(page, font, kSize);
    HPDF_Page_SetTextLeading(page, kLeading);
    HPDF_Page_MoveTextPos(page, kMargin, lines * kLeading + kMargin - kSize);
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        HPDF_Page_ShowText(page, line.c_str());
        HPDF_Page_MoveToNextLine(page);
        start = end == std::string::npos ? text.size() : end + 1;
    }
    HPDF_Page_EndText(page);
    const bool ok = HPDF_GetError(pdf) == HPDF_OK && HPDF_SaveToFile(pdf, path.c_str()) == HPDF_OK;
    HPDF_Free(pdf);
    return ok;
}

}  // namespace

int showReceipt(long long number, bool print, const std::string& pdf, Encoding encoding) {
    Receipt receipt;
    bool ended = false;
    if (!receiptFromJournal(number, &receipt, &ended)) return kExitProblem;
    const std::string text = formatReceipt(receipt, shopSettings());
    int status = kExitOk;
    if (!ended) {
        say("receipt " + std::to_string(receipt.number), "the sale was never ended: no payment");
        status = kExitProblem;
    }
    if (print) {
        if (!printReceiptNow(receipt, text)) status = kExitProblem;
    } else if (!pdf.empty()) {
        if (!writePdf(pdf, text, shopSettings().receiptWidth)) {
            say(pdf, "the PDF could not be written");
            status = kExitProblem;
        }
    } else {
        std::fputs(inEncoding(text, encoding).c_str(), stdout);
    }
    return status;
}

}  // namespace shop
