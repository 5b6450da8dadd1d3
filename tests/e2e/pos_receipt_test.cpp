// Receipts through a real CUPS daemon that the test starts: the till prints one for
// every customer sale as its end, to a raw queue whose printer is a socket of the
// test's own, byte for byte what tavora-shop receipt writes again from the journal;
// and a printer that is missing or hangs never holds the till.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstdlib>
#include <memory>

#include "cups_support.h"
#include "programs_support.h"

namespace {

using namespace e2e;

const char* const kSettings =
    "# the shop\nshop-name = Livraria Tavora\nshop-address = Rua Nova 12\n"
    "shop-address = 1100 Lisboa\nreceipt-width = 32\n";

class Receipts : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        texts_ = new ReferenceTexts(
            {"Paid by card, receipt 1", "Receipt 1 not printed", "3.00", "Sale: 4 books 48.00"});
    }
    static void TearDownTestSuite() {
        delete texts_;
        texts_ = nullptr;
    }
    void SetUp() override {
        keepPreloadFromLp();
        shop_.put("9780000000019", "Sea|Birds 12.50 10 Lin|Ho Bay|Press\n");
        shop_.put("9780000000026", "Caf\xE9|Noir 3.00 5 Ann|Ong Bay|Press\n");
        shop_.put("9780000000033", "Dune 20.00 4 Frank|Herbert Ace\n");
        shop_.put(".tavora-settings", kSettings);
        ::setenv("TAVORA_TILL", "front", 1);
    }
    void TearDown() override {
        app_.reset();
        ::unsetenv("TAVORA_TILL");
        ::unsetenv("TAVORA_RECEIPT_PRINTER");
        if (!oldPath_.empty()) ::setenv("PATH", oldPath_.c_str(), 1);
    }
    // The sanitizer run preloads its runtime into the till, whose lp would inherit it
    // and hang in it: there the till finds lp through a script that starts the real
    // one without the preload.
    void keepPreloadFromLp() {
        const char* preload = std::getenv("E2E_PROGRAM_PRELOAD");
        if (!preload || !*preload) return;
        const std::string bin = shop_.file(".bin");
        std::filesystem::create_directory(bin);
        std::ofstream(bin + "/lp") << "#!/bin/sh\nunset LD_PRELOAD\nexec /usr/bin/lp \"$@\"\n";
        std::filesystem::permissions(bin + "/lp", std::filesystem::perms::owner_all);
        oldPath_ = std::getenv("PATH");
        ::setenv("PATH", (bin + ":" + oldPath_).c_str(), 1);
    }
    void start() {
        app_ = std::make_unique<App>(kTavora, shop_.path());
        ASSERT_TRUE(app_->waitForWindow()) << app_->errorOutput();
        app_->click(sale::itemId.xmax - 5, sale::itemId.ymin + 13);
    }
    void sellThreeBooksByCard() {
        for (const char* scan : {"9780000000019\n2\n", "9780000000026\n1\n", "9780000000033\n1\n"})
            app_->type(scan);
        app_->key("F3");
        ASSERT_TRUE(sync(*app_, sale::verify, sale::kIdleX, sale::kIdleY));
    }
    std::string shopTool(const std::vector<std::string>& args, int* status = nullptr) {
        std::vector<std::string> argv{TAVORA_SHOP_PROGRAM, "-C", shop_.path()};
        argv.insert(argv.end(), args.begin(), args.end());
        return run(argv, status);
    }

    static ReferenceTexts* texts_;
    ShopDir shop_;
    std::unique_ptr<App> app_;
    std::string oldPath_;
};
ReferenceTexts* Receipts::texts_ = nullptr;

TEST_F(Receipts, EverySalePrintsItsReceiptThroughCupsAsTheJournalWritesItAgain) {
    CupsDaemon cups;
    if (!cups.ready()) GTEST_SKIP() << "no CUPS daemon for the test: " << cups.whyNot();
    ReceiptPrinter printer;
    ASSERT_TRUE(cups.addRawQueue("receipts", printer.port())) << cups.log();
    ::setenv("TAVORA_RECEIPT_PRINTER", "receipts", 1);
    start();
    sellThreeBooksByCard();
    EXPECT_TRUE(
        texts_->showsUnselected(app_->snapshot(), sale::amount, "Paid by card, receipt 1", 1));

    // The shop's bytes (Latin-1) as the printer takes them.
    int status = -1;
    const std::string again = shopTool({"receipt", "1", "--encoding", "utf-8"}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(again.find("Caf\xE9 Noir"), std::string::npos) << again;
    EXPECT_NE(again.find("Livraria Tavora"), std::string::npos);
    EXPECT_NE(again.find("Till front"), std::string::npos);
    EXPECT_NE(again.find("Paid by card"), std::string::npos);
    EXPECT_NE(again.find("TOTAL                      48.00\n"), std::string::npos) << again;
    for (size_t start = 0, end; (end = again.find('\n', start)) != std::string::npos;
         start = end + 1)
        EXPECT_LE(end - start, 32u) << again.substr(start, end - start);
    ASSERT_TRUE(waitUntil([&] { return !printer.jobs().empty(); }, 60s)) << cups.log();
    EXPECT_EQ(printer.jobs()[0], again);

    // Printed again from the journal, the same bytes.
    shopTool({"receipt", "--print"}, &status);
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(waitUntil([&] { return printer.jobs().size() == 2; }, 60s)) << cups.log();
    EXPECT_EQ(printer.jobs()[1], again);

    // And as a PDF for sending by e-mail.
    shopTool({"receipt", "1", "--pdf", shop_.file("receipt-1.pdf")}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(shop_.read("receipt-1.pdf").substr(0, 5), "%PDF-");
}

TEST_F(Receipts, AQueueThatDoesNotExistIsToldInOneLineAndTheTillGoesOn) {
    CupsDaemon cups;
    if (!cups.ready()) GTEST_SKIP() << "no CUPS daemon for the test: " << cups.whyNot();
    ::setenv("TAVORA_RECEIPT_PRINTER", "no-such-queue", 1);
    start();
    sellThreeBooksByCard();
    EXPECT_TRUE(waitUntil([&] {
        return texts_->showsUnselected(app_->snapshot(), sale::amount, "Receipt 1 not printed", 1);
    }));
    EXPECT_NE(app_->errorOutput().find("tavora: receipt 1 not printed: "), std::string::npos)
        << app_->errorOutput();
    // The sale is whole in the journal, and the next customer is served.
    int status = -1;
    shopTool({"receipt", "1"}, &status);
    EXPECT_EQ(status, 0);
    app_->type("9780000000026\n1\n");
    ASSERT_TRUE(sync(*app_, sale::verify, sale::kIdleX, sale::kIdleY));
    EXPECT_EQ(shop_.read("9780000000026"), "Caf\xE9|Noir 3.00 3. Ann|Ong Bay|Press\n");
}

// A print server that takes the connection and never answers: lp waits, the till does not.
TEST_F(Receipts, APrintServerThatHangsNeverHoldsTheTill) {
    if (!std::filesystem::exists("/usr/bin/lp")) GTEST_SKIP() << "lp is not installed";
    const std::string path = shop_.file(".hung-cups.sock");
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(server, 8), 0);
    ::setenv("CUPS_SERVER", path.c_str(), 1);
    ::setenv("TAVORA_RECEIPT_PRINTER", "receipts", 1);
    start();
    sellThreeBooksByCard();
    // At once, while lp still waits: the next customer's book.
    app_->type("9780000000026\n1\n");
    ASSERT_TRUE(sync(*app_, sale::verify, sale::kIdleX, sale::kIdleY));
    EXPECT_EQ(shop_.read("9780000000026"), "Caf\xE9|Noir 3.00 3. Ann|Ong Bay|Press\n");
    EXPECT_TRUE(texts_->shows(app_->snapshot(), sale::amount, "3.00"));
    // Then, once lp has had its time, the till says so.
    EXPECT_TRUE(waitUntil(
        [&] { return app_->errorOutput().find("receipt 1 not printed") != std::string::npos; },
        40s))
        << app_->errorOutput();
    ::unsetenv("CUPS_SERVER");
    ::close(server);
    ::unlink(path.c_str());
}

}  // namespace
