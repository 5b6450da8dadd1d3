// The round trip a manager makes: export, open in LibreOffice Calc, save as CSV
// (its default CSV, which is Windows-1252 here, its UTF-8 CSV, and ";" with
// decimal commas as a German sheet), import into
// the same shop. Run headless where soffice is installed; the shop must come
// back byte for byte, every book "unchanged".
#include <unistd.h>

#include <cstdlib>

#include "tool_support.h"

namespace {

using namespace tooltest;

std::string sofficePath() {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        std::string candidate = (dir.empty() ? "." : dir) + "/soffice";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

class Spreadsheet : public ToolTest {
protected:
    // Runs soffice headless with a profile of this test's own, so that runs in
    // parallel (and as root) never share one; its output goes beside the shop.
    int soffice(const std::vector<std::string>& args) {
        const std::string profile = top_ + "/profile";
        std::vector<std::string> all{soffice_, "-env:UserInstallation=file://" + profile,
                                     "--headless", "--norestore", "--nolockcheck"};
        all.insert(all.end(), args.begin(), args.end());
        pid_t pid = ::fork();
        if (pid == 0) {
            ::setpgid(0, 0);  // its helper processes go with it if it must be stopped
            int log = ::open((top_ + "/soffice.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            ::dup2(log, 1);
            ::dup2(log, 2);
            ::setenv("HOME", profile.c_str(), 1);
            ::unsetenv("LD_PRELOAD");  // a sanitized run's preloads are for the suite alone
            ::chdir(top_.c_str());
            std::vector<char*> argv;
            for (std::string& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        const int status = childwait::waitBounded(pid, std::chrono::seconds(180));
        if (status < 0) ::kill(-pid, SIGKILL);
        return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void SetUp() override {
        ToolTest::SetUp();
        soffice_ = sofficePath();
        if (soffice_.empty())
            GTEST_SKIP() << "soffice is not installed (Debian's libreoffice-calc-nogui): "
                            "the round trip through a spreadsheet is not run";
    }

    std::string soffice_;
};

TEST_F(Spreadsheet, ExportSavedByLibreOfficeAndImportedChangesNothing) {
    copyDemoShop();
    // Accents, a comma and quotes in a name, and numbers a spreadsheet writes in
    // its own way: "13.50" as 13.5, a stock "3." as 3, "11.00" as 11.
    put("9780000000132",
        "In\xEAs|e|o|\"Caf\xE9\",|Cr\xE8me 13.50 3. In\xEAs|Pedrosa N\xF3s|\xC9\x64itions\n");
    put("9780000000149", "Tide 11.00 0 Ann|Sud \xC6sir\n");
    put("index.txt", read("index.txt") + "9780000000132 9780000000149 ");
    const auto before = books();

    const struct {
        const char* what;
        std::vector<std::string> exportOptions;
        const char* openAs;  // LibreOffice's CSV options: separator, quote, character set...
        const char* saveAs;
        const char* readAs;
    } rounds[] = {
        {"its default CSV", {}, "CSV:44,34,76,1", "csv", "read as Windows-1252"},
        {"its UTF-8 CSV",
         {},
         "CSV:44,34,76,1",
         "csv:Text - txt - csv (StarCalc):44,34,76",
         "read as UTF-8"},
        {"\";\" and decimal commas in Windows-1252, opened as a German sheet",
         {"--separator", ";", "--decimal-comma", "--csv-encoding", "windows-1252"},
         "CSV:59,34,1,1,,1031",
         "csv:Text - txt - csv (StarCalc):59,34,1,1,,1031",
         "read as Windows-1252, \";\" between cells"},
    };
    int round = 0;
    for (const auto& r : rounds) {
        SCOPED_TRACE(r.what);
        const std::string dir = "round" + std::to_string(++round);
        ASSERT_EQ(::mkdir((top_ + "/" + dir).c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((top_ + "/" + dir + "/saved").c_str(), 0755), 0);
        std::vector<std::string> args{"export", "-o", top_ + "/" + dir + "/books.csv"};
        args.insert(args.end(), r.exportOptions.begin(), r.exportOptions.end());
        Result exported = run(args);
        ASSERT_EQ(exported.status, 0) << exported.err;
        // Opened as a person opens it, then saved as CSV.
        ASSERT_EQ(soffice({std::string("--infilter=") + r.openAs, "--convert-to", "ods", "--outdir",
                           dir, dir + "/books.csv"}),
                  0)
            << fileBytes(top_ + "/soffice.log");
        ASSERT_EQ(
            soffice({"--convert-to", r.saveAs, "--outdir", dir + "/saved", dir + "/books.ods"}), 0)
            << fileBytes(top_ + "/soffice.log");

        const std::string csv = top_ + "/" + dir + "/saved/books.csv";
        // The spreadsheet did rewrite the file; only the import keeps the numbers.
        EXPECT_NE(fileBytes(csv), fileBytes(top_ + "/" + dir + "/books.csv"));
        EXPECT_EQ(fileBytes(csv).find("13.50"), std::string::npos) << fileBytes(csv);
        Result imported = run({"import", csv});
        EXPECT_EQ(imported.err, "tavora-shop: " + csv + ": " + r.readAs +
                                    "; 0 created, 0 changed, 14 unchanged, 0 refused\n");
        EXPECT_EQ(imported.status, 0);
        EXPECT_EQ(books(), before);
    }
}

}  // namespace
