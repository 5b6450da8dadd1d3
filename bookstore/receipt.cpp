// A customer's receipt: its layout in the printer's columns and its print job
// through lp, started without waiting and looked at without waiting.
#include "receipt.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "bookstore.h"
#include "tax.h"

namespace {

std::string cents(std::int64_t amount) {
    char text[kCentsTextSize];
    formatCents(amount, text, sizeof text);
    return text;
}

// The unit price as money ("12.5" is "12.50"); a text that is no price as it stands.
std::string unitPrice(const std::string& price) {
    std::int64_t one = 0;
    return saleAmountCents(price.c_str(), 1, &one) == AmountStatus::ok ? cents(one) : price;
}

std::string cut(std::string text, size_t width) {
    if (text.size() > width) text.resize(width);
    return text;
}

std::string centred(const std::string& text, size_t width) {
    const std::string shown = cut(text, width);
    return std::string((width - shown.size()) / 2, ' ') + shown + "\n";
}

// left, then right at the end of the line; left is cut to leave right whole.
std::string spread(const std::string& left, const std::string& right, size_t width) {
    const size_t room = width > right.size() + 1 ? width - right.size() - 1 : 0;
    const std::string shown = cut(left, room);
    return shown + std::string(width - shown.size() - right.size(), ' ') + right + "\n";
}

// "2026-12-25 15:03" in the till's local time, from the journal's UTC time.
std::string localTime(const std::string& utc) {
    std::tm t{};
    if (!strptime(utc.c_str(), "%Y-%m-%dT%H:%M:%SZ", &t)) return utc;
    const std::time_t when = timegm(&t);
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

}  // namespace

std::string formatReceipt(const Receipt& receipt, const ShopSettings& settings) {
    const auto width = static_cast<size_t>(settings.receiptWidth);
    const std::string rule = std::string(width, '-') + "\n";
    std::string text = centred(settings.shopName, width);
    for (const std::string& line : settings.shopAddress) text += centred(line, width);
    text += rule;
    text += spread(localTime(receipt.time), "Till " + receipt.till, width);
    text += "Receipt " + std::to_string(receipt.number) + "\n";
    text += rule;
    for (const ReceiptLine& line : receipt.lines) {
        char name[kFieldSize];
        fieldToDisplay(line.name.c_str(), name);
        // "Sea Birds      3 x 12.50    37.50": the figures whole, the name cut.
        const std::string figures =
            std::to_string(line.quantity) + " x " + unitPrice(line.price) + " " + cents(line.cents);
        text += spread(name, figures, width);
    }
    text += rule;
    text += spread("TOTAL", cents(receipt.totalCents), width);
    // Prices include the tax: the receipt says how much of its total is tax.
    if (settings.taxRate > 0)
        text += spread("of which tax " + taxRateText(settings.taxRate) + "%",
                       cents(taxContained(receipt.totalCents, settings.taxRate)), width);
    text += receipt.payment == JournalPayment::card   ? "Paid by card\n"
            : receipt.payment == JournalPayment::cash ? "Paid in cash\n"
                                                      : "Payment not recorded\n";
    text += rule;
    return text;
}

std::string receiptPrinter() {
    const char* queue = std::getenv("TAVORA_RECEIPT_PRINTER");
    return queue ? queue : "";
}

namespace {

long long nowMillis() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void readWhatLpSaid(PrintJob* job) {
    char buf[512];
    for (;;) {
        const ssize_t n = ::read(job->errors, buf, sizeof buf);
        if (n <= 0) return;
        if (job->said.size() < 4096) job->said.append(buf, static_cast<size_t>(n));
    }
}

std::string firstLine(const std::string& said) { return said.substr(0, said.find('\n')); }

void finish(PrintJob* job) {
    readWhatLpSaid(job);
    ::close(job->errors);
    job->errors = -1;
    job->pid = -1;
}

}  // namespace

bool startPrintJob(const std::string& queue, const std::string& title, const std::string& text,
                   PrintJob* job, std::string* why) {
    int input[2];
    int errors[2];
    if (::pipe2(input, O_CLOEXEC) != 0) {
        *why = std::strerror(errno);
        return false;
    }
    if (::pipe2(errors, O_CLOEXEC | O_NONBLOCK) != 0) {
        *why = std::strerror(errno);
        ::close(input[0]);
        ::close(input[1]);
        return false;
    }
    // A receipt is a few hundred bytes, far below what a pipe holds, so the whole
    // text is in the pipe before lp runs and no write can wait on it.
    (void)::fcntl(input[1], F_SETFL, O_NONBLOCK);
    const ssize_t written = ::write(input[1], text.data(), text.size());
    ::close(input[1]);
    if (written != static_cast<ssize_t>(text.size())) {
        *why = "the receipt did not fit the pipe to lp";
        ::close(input[0]);
        ::close(errors[0]);
        ::close(errors[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
    // The queue and title are arguments of their own, never read by a shell.
    const std::string dashD = "-d";
    const std::string dashT = "-t";
    char* argv[] = {const_cast<char*>("lp"),          const_cast<char*>(dashD.c_str()),
                    const_cast<char*>(queue.c_str()), const_cast<char*>(dashT.c_str()),
                    const_cast<char*>(title.c_str()), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "lp", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(errors[1]);
    if (spawned != 0) {
        *why = std::string("lp could not be started: ") + std::strerror(spawned);
        ::close(errors[0]);
        return false;
    }
    job->pid = pid;
    job->errors = errors[0];
    job->said.clear();
    job->started = nowMillis();
    return true;
}

PrintState checkPrintJob(PrintJob* job, int timeoutMillis, std::string* why) {
    if (job->pid < 0) return PrintState::failed;
    readWhatLpSaid(job);
    int status = 0;
    pid_t done = ::waitpid(job->pid, &status, WNOHANG);
    if (done == 0) {
        if (nowMillis() - job->started < timeoutMillis) return PrintState::running;
        ::kill(job->pid, SIGKILL);
        ::waitpid(job->pid, &status, 0);
        finish(job);
        *why = "the printer did not answer";
        return PrintState::failed;
    }
    finish(job);
    if (done > 0) {
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return PrintState::printed;
        *why = firstLine(job->said);
        if (why->empty()) *why = "lp failed";
        return PrintState::failed;
    }
    *why = "lp was lost";
    return PrintState::failed;
}
