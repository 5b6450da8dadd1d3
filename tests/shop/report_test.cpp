// report --html, the day's page: its figures equal sales --csv to the cent, it
// needs nothing from outside, and a real browser (headless Chromium) renders it
// with its charts drawn.

#include <algorithm>
#include <initializer_list>

#include "tool_support.h"

namespace {

using namespace tooltest;

// Sales of three tills over a day (UTC), with a return, a void and a sale of
// the day after, which the page of the 24th leaves out.
const char* const kJournal =
    "1\t2026-12-24T09:00:00Z\ttill-1\tsale\t111\t2\t12.50\t25.00\t10\t8\tSea|Birds\t\n"
    "2\t2026-12-24T09:20:00Z\ttill-2\tsale\t222\t1\t19.99\t19.99\t5\t4\tCaf\xE9|Noir\t\n"
    "3\t2026-12-24T10:15:00Z\ttill-3\tsale\t333\t3\t7.05\t21.15\t9\t6\tLow|Tide\t\n"
    "4\t2026-12-24T11:00:00Z\ttill-2\treturn\t111\t-1\t12.50\t-12.50\t8\t9\tSea|Birds\t\n"
    "5\t2026-12-24T14:05:00Z\ttill-1\tsale\t222\t3\t19.99\t59.97\t4\t1\tCaf\xE9|Noir\t\n"
    "6\t2026-12-24T14:06:00Z\ttill-1\tvoid\t222\t-3\t19.99\t-59.97\t1\t4\tCaf\xE9|Noir\t5\n"
    "7\t2026-12-24T16:30:00Z\ttill-3\tsale\t111\t1\t12.50\t12.50\t9\t8\tSea|Birds\t\n"
    "8\t2026-12-25T09:00:00Z\ttill-1\tsale\t111\t1\t12.50\t12.50\t8\t7\tSea|Birds\t\n";

std::vector<std::vector<std::string>> csvRows(const std::string& csv) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(csv);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> cells;
        std::istringstream parts(line);
        for (std::string cell; std::getline(parts, cell, ',');) cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

// The rows of the page's table of that id, each cell's text.
std::vector<std::vector<std::string>> pageTable(const std::string& html, const std::string& id) {
    std::vector<std::vector<std::string>> rows;
    const size_t start = html.find("<table id=\"" + id + "\">");
    if (start == std::string::npos) return rows;
    const std::string table = html.substr(start, html.find("</table>", start) - start);
    // The texts between each opening tag that starts with one of the names and its
    // closing tag (no nesting of the same tag in the page's tables).
    auto between = [](const std::string& text, std::initializer_list<const char*> opens,
                      std::initializer_list<const char*> closes) {
        std::vector<std::string> parts;
        size_t at = 0;
        for (;;) {
            size_t open = std::string::npos;
            for (const char* name : opens) open = std::min(open, text.find(name, at));
            if (open == std::string::npos) break;
            const size_t body = text.find('>', open);
            if (body == std::string::npos) break;
            size_t close = std::string::npos;
            for (const char* name : closes) close = std::min(close, text.find(name, body));
            if (close == std::string::npos) break;
            parts.push_back(text.substr(body + 1, close - body - 1));
            at = close;
        }
        return parts;
    };
    for (const std::string& cells : between(table, {"<tr"}, {"</tr>"}))
        rows.push_back(between(cells, {"<td", "<th"}, {"</td>", "</th>"}));
    return rows;
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class DayPage : public UtcToolTest {
protected:
    void SetUp() override {
        UtcToolTest::SetUp();
        put(".tavora-journal", kJournal);
        put("index.txt", "111 222 333 ");
        put("111", "Sea|Birds 12.50 8 Lin|Ho Bay|Press\n");
        put("222", "Caf\xE9|Noir 19.99 4 Ann|Ong Bay|Press\n");
        put("333", "Low|Tide 7.05 6 Kai|Berg Dune|Books\n");
        page_ = top_ + "/day.html";
        Result r = tool({"report", "--day", "2026-12-24", "--html", page_});
        ASSERT_EQ(r.status, 0) << r.err;
        html_ = fileBytes(page_);
    }
    std::string page_, html_;
};

TEST_F(DayPage, ItsFiguresAreThoseOfSalesCsvToTheCent) {
    struct Case {
        const char* table;
        std::vector<std::string> sales;  // the sales command that has the same rows
        size_t rows;                     // how many of them (0: all)
    };
    const Case cases[] = {
        {"tills", {"sales", "--day", "2026-12-24", "--csv"}, 0},
        {"hours", {"sales", "--day", "2026-12-24", "--by", "hour", "--csv"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        Result sales = tool(c.sales);
        ASSERT_EQ(sales.status, 0) << sales.err;
        EXPECT_EQ(pageTable(html_, c.table), csvRows(sales.out));
    }
    // The best-selling books: sales --by book's rows, the most copies first.
    Result books = tool({"sales", "--day", "2026-12-24", "--by", "book", "--csv"});
    std::vector<std::vector<std::string>> want = csvRows(books.out);
    want.pop_back();  // the total
    std::stable_sort(want.begin() + 1, want.end(), [](const auto& a, const auto& b) {
        return std::stol(a[2]) > std::stol(b[2]);
    });
    EXPECT_EQ(pageTable(html_, "books"), want);
    EXPECT_EQ(pageTable(html_, "reorder"),
              (std::vector<std::vector<std::string>>{
                  {"Publisher", "ISBN", "Name", "Author", "Stock"},
                  {"Bay Press", "222", "Caf\xC3\xA9 Noir", "Ann Ong", "4"}}));
}

TEST_F(DayPage, NeedsNothingFromOutside) {
    for (const char* outside : {"<script", "<link", "http", "src=", "@import", "url("})
        EXPECT_EQ(html_.find(outside), std::string::npos) << outside;
    EXPECT_EQ(count(html_, "<svg"), 4U);
}

// Runs a program with its output to files; its exit status, -1 when it hung.
int runProgram(const std::vector<std::string>& args, const std::string& out,
               const std::string& home) {
    pid_t pid = ::fork();
    if (pid == 0) {
        int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = ::open((out + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(o, 1);
        ::dup2(e, 2);
        ::setenv("HOME", home.c_str(), 1);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return waitFor(pid);
}

// Pixels of exactly this colour in a PNG, read through ImageMagick as PPM.
long pixelsOf(const std::string& png, const std::string& dir, unsigned char r, unsigned char g,
              unsigned char b) {
    const std::string ppm = dir + "/shot.ppm";
    if (runProgram({"/usr/bin/convert", png, "-depth", "8", "ppm:" + ppm}, dir + "/convert.out",
                   dir) != 0)
        return -1;
    const std::string bytes = fileBytes(ppm);
    int width = 0, height = 0, most = 0, used = 0;
    if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &width, &height, &most, &used) != 3) return -1;
    long n = 0;
    for (size_t i = static_cast<size_t>(used) + 1; i + 2 < bytes.size(); i += 3)
        n += static_cast<unsigned char>(bytes[i]) == r &&
             static_cast<unsigned char>(bytes[i + 1]) == g &&
             static_cast<unsigned char>(bytes[i + 2]) == b;
    return n;
}

TEST_F(DayPage, RendersWithItsChartsInARealBrowser) {
    const std::string browser = "/usr/bin/chromium-headless-shell";
    if (::access(browser.c_str(), X_OK) != 0)
        GTEST_SKIP() << "chromium-headless-shell is not installed (scripts/deps.sh installs it)";
    if (::access("/usr/bin/convert", X_OK) != 0)
        GTEST_SKIP() << "ImageMagick's convert is not installed (scripts/deps.sh installs it)";
    const std::string profile = top_ + "/profile";
    const std::vector<std::string> common{browser, "--no-sandbox", "--disable-gpu",
                                          "--user-data-dir=" + profile, "--window-size=900,1600"};

    // The page as the browser parsed and laid it out: four charts, their bars.
    std::vector<std::string> dump = common;
    dump.push_back("--dump-dom");
    dump.push_back("file://" + page_);
    ASSERT_EQ(runProgram(dump, top_ + "/dom.html", top_), 0) << fileBytes(top_ + "/dom.html.err");
    const std::string dom = fileBytes(top_ + "/dom.html");
    EXPECT_EQ(count(dom, "<svg"), 4U);
    // Hours 09, 10, 11, 14, 16; three tills; cash and card; three books sold.
    EXPECT_EQ(count(dom, "class=\"bar"), 5U + 3 + 2 + 3);
    EXPECT_NE(dom.find("<td class=\"n\">138.61</td>"), std::string::npos);  // the day's takings

    // Drawn: the bars' colour fills a good part of the screenshot.
    std::vector<std::string> shoot = common;
    shoot.push_back("--screenshot=" + top_ + "/shot.png");
    shoot.push_back("file://" + page_);
    ASSERT_EQ(runProgram(shoot, top_ + "/shot.out", top_), 0) << fileBytes(top_ + "/shot.out.err");
    const long blue = pixelsOf(top_ + "/shot.png", top_, 0x2b, 0x6c, 0xb0);
    // Each bar is 18 pixels high and at least a pixel wide; the longest of each
    // chart spans 380.
    EXPECT_GT(blue, 4L * 18 * 300) << "the charts' bars are not drawn";
}

}  // namespace
