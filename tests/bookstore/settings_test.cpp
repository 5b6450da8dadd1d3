// The shop's settings: the lines taken, the bad lines named with their numbers and
// their defaults kept, where each value came from, and the file rules.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "store_support.h"

namespace {

using storetest::putFile;

// Joins the problems as "line: reason" in the order reported, so one comparison checks their
// numbers, wording and order and that there are no extra ones. An empty result means no problem.
std::string problemsOf(const SettingsRead& read) {
    std::string all;
    for (const SettingsProblem& p : read.problems)
        all += std::to_string(p.line) + ": " + p.reason + "\n";
    return all;
}

std::string originsOf(const SettingsRead& read) {
    std::string all;
    for (const SettingOrigin& o : read.origins)
        all += std::string(o.key) + "=" + o.value + "@" + std::to_string(o.line) + "\n";
    return all;
}

TEST(SettingsTest, NoSettingsMeansEveryDefault) {
    const SettingsRead read = parseShopSettings("");
    EXPECT_EQ(read.settings.shopName, "Tavora");
    EXPECT_TRUE(read.settings.shopAddress.empty());
    EXPECT_EQ(read.settings.receiptWidth, 42);
    EXPECT_EQ(read.settings.doubleClickMs, 500);
    EXPECT_EQ(originsOf(read),
              "shop-name=Tavora@0\nshop-address=@0\nreceipt-width=42@0\ndouble-click-ms=500@0\n"
              "tax-rate=0@0\n");
}

TEST(SettingsTest, LinesAreTakenWithTheirNumbersAndCommentsAndBlanksSkipped) {
    const SettingsRead read = parseShopSettings(
        "# the shop\n"
        "\n"
        "shop-name =  Livraria da Praça  \r\n"
        "shop-address = Rua Nova 12, Unit #3\n"
        "  shop-address=1100 Lisboa\n"
        "receipt-width = 32\n"
        "double-click-ms = 0\n"
        "tax-rate = 6.5\n");
    EXPECT_EQ(problemsOf(read), "");
    EXPECT_EQ(read.settings.shopName, "Livraria da Praça");
    EXPECT_EQ(read.settings.receiptWidth, 32);
    EXPECT_EQ(read.settings.doubleClickMs, 0);
    // The rate is held in hundredths of a percent, so 6.5 becomes 650, while its origin keeps the
    // text as typed.
    EXPECT_EQ(read.settings.taxRate, 650);
    EXPECT_EQ(originsOf(read),
              "shop-name=Livraria da Praça@3\nshop-address=Rua Nova 12, Unit #3@4\n"
              "shop-address=1100 Lisboa@5\nreceipt-width=32@6\ndouble-click-ms=0@7\n"
              "tax-rate=6.5@8\n");
}

TEST(SettingsTest, ABadLineIsNamedAndItsKeyKeepsItsDefault) {
    const SettingsRead read = parseShopSettings(
        "receipt-width = 40\n"
        "double-click-ms = -5\n"
        "double-click-ms = 9999\n"
        "shop-name\n"
        "tax = 6\n"
        "shop-name = \n"
        "shop-name = Ok\n"
        "shop-name = Twice\n"
        "shop-address = a\tb\n"
        "double-click-ms = 300\n" +
        std::string("shop-address = ") + std::string(1100, 'x') + "\n" + "tax-rate = 6%\n");
    EXPECT_EQ(problemsOf(read),
              "1: receipt-width must be 42, 48 or 32, not \"40\"\n"
              "2: double-click-ms must be a whole number of milliseconds from 0 to 5000, not "
              "\"-5\"\n"
              "3: double-click-ms must be a whole number of milliseconds from 0 to 5000, not "
              "\"9999\"\n"
              "4: not a \"key = value\" line\n"
              "5: unknown key \"tax\"\n"
              "6: shop-name is empty\n"
              "8: shop-name is already set on line 7\n"
              "9: shop-address holds a control character\n"
              "11: longer than 1024 bytes\n"
              "12: tax-rate must be a percentage from 0 to 100 with at most two places, not "
              "\"6%\"\n");
    EXPECT_EQ(read.settings.receiptWidth, 42);
    EXPECT_EQ(read.settings.taxRate, 0);
    EXPECT_EQ(read.settings.doubleClickMs, 300);
    EXPECT_EQ(read.settings.shopName, "Ok");
    // Both address lines were refused, one for its tab and one for its length, so nothing was
    // added.
    EXPECT_TRUE(read.settings.shopAddress.empty());
}

class SettingsFileTest : public storetest::ShopTest {};

TEST_F(SettingsFileTest, TheFileIsReadFromTheShopAndNeverThroughALink) {
    EXPECT_EQ(readShopSettings().file, SettingsFile::missing);
    putFile(kSettingsName, "receipt-width = 48\n");
    SettingsRead read = readShopSettings();
    EXPECT_EQ(read.file, SettingsFile::read);
    EXPECT_EQ(read.settings.receiptWidth, 48);
    EXPECT_EQ(settingsFileProblem(read), "");

    // The target holds a valid width of 32, so the default of 42 below proves that the link was
    // not followed.
    putFile(parent() + "/elsewhere", "receipt-width = 32\n");
    ASSERT_EQ(::unlink(kSettingsName), 0);
    ASSERT_EQ(::symlink("../elsewhere", kSettingsName), 0);
    read = readShopSettings();
    EXPECT_EQ(read.file, SettingsFile::notRegular);
    EXPECT_EQ(read.settings.receiptWidth, 42);

    ASSERT_EQ(::unlink(kSettingsName), 0);
    // Opening a FIFO for reading normally waits for a writer, and none comes here, so a plain
    // blocking open would hang the test.
    ASSERT_EQ(::mkfifo(kSettingsName, 0644), 0);  // must not block
    EXPECT_EQ(readShopSettings().file, SettingsFile::notRegular);

    ASSERT_EQ(::unlink(kSettingsName), 0);
    // A hard link is a regular file to look at; its second name, outside the shop, is what sets it
    // apart, and it gets a state of its own.
    ASSERT_EQ(::link((parent() + "/elsewhere").c_str(), kSettingsName), 0);
    EXPECT_EQ(readShopSettings().file, SettingsFile::linked);
}

TEST_F(SettingsFileTest, AHugeFileIsReadOnlyAsFarAsTheBoundAndItsCutLineDropped) {
    std::string text = "receipt-width = 48\n";
    while (text.size() < kMaxSettingsBytes - 10) text += "# padding padding padding\n";
    text += "double-click-ms = 1234\n";  // cut by the bound
    putFile(kSettingsName, text + std::string(1000, '#'));
    const SettingsRead read = readShopSettings();
    EXPECT_TRUE(read.cut);
    EXPECT_EQ(read.settings.receiptWidth, 48);
    // 1234 is within the allowed range, so it would show here had its line been taken.
    EXPECT_EQ(read.settings.doubleClickMs, 500);
    // The dropped piece is not reported as a bad line; the cut flag and the file's own problem
    // text tell of it instead.
    EXPECT_EQ(problemsOf(read), "");
    EXPECT_EQ(settingsFileProblem(read), "larger than 64 KiB: read up to there");
}

TEST_F(SettingsFileTest, TheProcessReadsItOnceAndTellsItsBadLines) {
    putFile(kSettingsName, "double-click-ms = 250\nreceipt-width = 7\n");
    // Settings are kept for the whole process, so any read by an earlier test must be forgotten
    // before this file can count.
    resetShopSettings();
    // Capture starts before the first shopSettings call because that call reads the file and
    // writes the complaints.
    testing::internal::CaptureStderr();
    EXPECT_EQ(shopSettings().doubleClickMs, 250);
    // The file now says 100, but the kept 250 must still be answered.
    putFile(kSettingsName, "double-click-ms = 100\n");
    EXPECT_EQ(shopSettings().doubleClickMs, 250);
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find(".tavora-settings:2: receipt-width must be 42, 48 or 32, not \"7\"; its "
                        "default is used\n"),
              std::string::npos)
        << told;
    // Forgets this test's 250, so that later tests in the process don't inherit it.
    resetShopSettings();
}

}  // namespace
