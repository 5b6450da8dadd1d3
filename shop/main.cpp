// tavora-shop: the command line of the shop tool. Options are read with CLI11;
// each command then works in the shop directory through the bookstore library.
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "shop.h"

#ifndef TAVORA_VERSION
// Stands in when the build defines no version, so --version then prints the program's name
// followed by "unknown".
#define TAVORA_VERSION "unknown"
#endif

namespace {

using shop::CsvEncoding;
using shop::Encoding;

// One object takes the values of every command's options. Commands share fields (sales and report
// both fill sales; void and settle both fill line), which works because a run takes exactly one
// command. A default that the user could also type cannot show whether the option was given;
// runTool asks the option's count() for that.
struct Settings {
    std::string directory = ".";  // -C DIR, or a command's trailing DIR
    bool all = false;
    bool dryRun = false;
    bool force = false;
    Encoding encoding = Encoding::latin1;
    // Empty leaves the export on standard output.
    std::string output;
    std::string csv;
    std::string text;
    std::vector<std::string> isbns;
    double below = 0;
    shop::SalesOptions sales;
    // 0 stands for the whole journal; --tail takes only positive numbers, so a typed value cannot
    // be mistaken for it.
    long tail = 0;
    bool csvOut = false;
    long long line = 0;
    // 0 means that no number was given, as the option refuses a typed 0.
    long long receipt = 0;
    bool print = false;
    std::string pdf;
    bool shared = false;
    int rounds = 100;
    int waitSeconds = 20;
    // Only the reading commands offer this value by name; export turns it into UTF-8 when no
    // --csv-encoding is given.
    CsvEncoding csvEncoding = CsvEncoding::automatic;
    // Kept as typed, since empty has a meaning of its own: import and receive then find the
    // separator from the header line, and export uses a comma.
    std::string separator;
    bool decimalComma = false;
    std::string archive;  // backup and restore
    std::string target;   // restore's new shop
    double reorderTo = 0;
    double pageBelow = 5;
    std::string page;  // report --html
    bool listCsv = false;
    bool isbnDigits = false;
    // The number of words tells the two forms apart: two are an ISBN and its copies, one is a
    // CSV's path.
    std::vector<std::string> delivery;                   // receive: ISBN COPIES, or FILE.csv
    std::string drawerTill, drawerFloat, drawerCounted;  // count
};

constexpr const char* kDirectoryHelp = "the shop directory (default: the current one)";

// The trailing DIR that check, list, find, export and import have always taken;
// -C DIR is added to every command in one place (addShopOption).
void addDirectory(CLI::App* command, Settings& s, bool positional) {
    // With positional false nothing is added, and the shop is named by -C alone. The remove
    // command needs that: its ISBN list takes any number of words, so a directory at the end would
    // be read as one more ISBN.
    if (positional) command->add_option("DIR", s.directory, kDirectoryHelp)->type_name("");
}

// -C DIR / --directory DIR, before the command's name or after it, as git, make
// and tar take it; given here after every command is made, so that each has it.
void addShopOption(CLI::App& app, Settings& s) {
    // The tool's own -C and each command's write to the same field, so if both are given one value
    // would silently replace the other; shopNamings counts them to refuse that.
    app.add_option("-C,--directory", s.directory, kDirectoryHelp)->type_name("DIR");
    // The empty filter gives every command made so far, parsed or not; without an argument,
    // get_subcommands gives only the parsed ones.
    for (CLI::App* command : app.get_subcommands({}))
        command->add_option("-C,--directory", s.directory, kDirectoryHelp)->type_name("DIR");
}

// How many times the parsed command line named the shop: more than once is a
// usage error, never a silent choice.
size_t shopNamings(const CLI::App& app) {
    // Adds up the -C before the command, the -C after it and the trailing DIR. For "-C a check b"
    // that is 1 + 0 + 1 = 2, which runTool refuses.
    size_t count = app.count("--directory");
    for (const CLI::App* command : app.get_subcommands()) {
        count += command->count("--directory");
        // Asking count() for an option the command does not have throws, so commands without a DIR
        // are passed over. The DIR of restore is its new shop and counts too, so restore refuses a
        // -C beside it.
        if (command->get_option_no_throw("DIR") != nullptr) count += command->count("DIR");
    }
    return count;
}

// Help lists -C first after --help: it is the option every command shares.
class ShopFormatter : public CLI::Formatter {
public:
    // The options are taken by value, so reordering them touches only this printing of the help
    // and not the command itself.
    std::string make_group(std::string group, bool isPositional,
                           std::vector<const CLI::Option*> options) const override {
        // --help is made with the command, so it stays ahead of -C.
        std::stable_partition(options.begin(), options.end(), [](const CLI::Option* o) {
            // The long names are compared without their dashes. The partition is stable: -o,
            // --help, -C becomes --help, -C, -o, with the rest in the order they were added.
            return o->check_lname("help") || o->check_lname("directory");
        });
        return CLI::Formatter::make_group(std::move(group), isPositional, std::move(options));
    }
};

// Reading and writing accept different names: auto and latin-1 are for reading only, utf-8-bom for
// writing only. Both kinds of command fill the same field.
void addCsvEncoding(CLI::App* command, Settings& s, bool reading) {
    std::map<std::string, CsvEncoding> names{{"utf-8", CsvEncoding::utf8},
                                             {"windows-1252", CsvEncoding::windows1252}};
    if (reading) {
        names.emplace("auto", CsvEncoding::automatic);
        names.emplace("latin-1", CsvEncoding::latin1);
    } else {
        names.emplace("utf-8-bom", CsvEncoding::utf8Bom);
    }
    // The transformer replaces the typed name by its enum value before it is stored, in any mix of
    // capitals. Its own description is emptied because the help text already lists the names.
    // Without the option, the field keeps automatic.
    command
        ->add_option("--csv-encoding", s.csvEncoding,
                     reading ? "the CSV's characters: auto (the default: UTF-8 when the file is, "
                               "else Windows-1252), utf-8, windows-1252 or latin-1"
                             : "the CSV's characters: utf-8 (the default), utf-8-bom (for Excel) "
                               "or windows-1252")
        ->transform(CLI::CheckedTransformer(names, CLI::ignore_case).description(""))
        ->type_name("NAME");
}

void addSeparator(CLI::App* command, Settings& s, bool reading) {
    // A tab may be given as the word "tab" or as the character itself. The check lets only these
    // four spellings through, and separatorOf relies on that.
    command
        ->add_option("--separator", s.separator,
                     reading ? "the character between cells: \",\", \";\" or tab (default: "
                               "found from the header line)"
                             : "the character between cells: \",\" (the default), \";\" or tab")
        ->check(CLI::IsMember({",", ";", "tab", "\t"}).description(""))
        ->type_name("SEP");
}

// Gives 0 for no choice, a tab for "tab", and otherwise the first character, which is the whole
// text for the spellings addSeparator allows: ";" gives ';'.
char separatorOf(const std::string& name) {
    if (name.empty()) return 0;
    return name == "tab" ? '\t' : name[0];
}

// Every command that writes the shop's texts takes --encoding. Without it, a CSV
// and the shop's own files take the windows' Latin-1; what goes to a terminal
// is what the locale gives.
void addEncoding(CLI::App* command, Settings& s, bool terminal) {
    // The terminal flag changes the help text alone. The default it describes is worked out in
    // runTool after the parse, from the command and from whether --encoding was typed.
    const std::map<std::string, Encoding> names{{"latin-1", Encoding::latin1},
                                                {"utf-8", Encoding::utf8}};
    command
        ->add_option("--encoding", s.encoding,
                     terminal ? "latin-1 (the windows' bytes, shown as UTF-8) or utf-8 (bytes "
                                "unchanged); default: what the locale's character set takes"
                              : "latin-1 (the windows' bytes, the default) or utf-8 (bytes "
                                "unchanged)")
        ->transform(CLI::CheckedTransformer(names, CLI::ignore_case));
}

// Declares the commands, parses the line, opens the user's own files, moves into the shop
// directory and runs the one command given. That order matters: paths on the command line are
// relative to where the tool started, while the commands work relative to the shop. Usage errors
// return kExitUsage; files or a directory that cannot be opened return kExitProblem.
int runTool(int argc, char** argv) {
    CLI::App app(
        "Looks after a Tavora shop directory: checks it, lists, finds, exports, "
        "imports and removes books, reports and voids the sales on record, backs the shop up "
        "and restores it, and tests a "
        "shared shop's disk.",
        shop::kProgram);
    // Set before any command is added, because a CLI11 command takes over its parent's formatter
    // when it is made; set later, the commands' own help would keep the default order.
    app.formatter(std::make_shared<ShopFormatter>());
    app.set_version_flag("--version", std::string(shop::kProgram) + " " + TAVORA_VERSION);
    // Exactly one command must be given, so at most one of the parsed() branches at the end of
    // this function runs a command.
    app.require_subcommand(1);
    // The options hold references to these fields, so the object must outlive the parse.
    Settings s;

    CLI::App* check = app.add_subcommand("check", "report every problem of the shop");
    addEncoding(check, s, true);
    addDirectory(check, s, true);

    CLI::App* list = app.add_subcommand("list", "the listed books as a table");
    list->add_flag("--all", s.all, "add the book files the index does not list");
    // The option is kept because "--below 0" is a valid request that the field's default of 0
    // cannot tell from no request.
    CLI::Option* below =
        list->add_option("--below", s.below, "only the listed books whose stock is below N");
    // The exclusion works both ways, so the order in which the two are typed makes no difference.
    below->excludes(list->get_option("--all"));
    list->add_option("--to", s.reorderTo, "with --below: the copies that bring each book to M")
        ->needs(below)
        ->type_name("M");
    list->add_flag("--csv", s.listCsv, "with --below: CSV for a spreadsheet (UTF-8)")->needs(below);
    addEncoding(list, s, true);
    addDirectory(list, s, true);

    CLI::App* find = app.add_subcommand("find",
                                        "the listed books whose name, author or publisher holds "
                                        "TEXT, in any case and with or without accents");
    // Positional words are filled in the order they are declared: the first word is the text, and
    // a second one is the shop directory.
    find->add_option("TEXT", s.text, "the text to look for")->required();
    addEncoding(find, s, true);
    addDirectory(find, s, true);

    // The variable cannot be called export, which is a reserved word in C++; voider below has the
    // same reason.
    CLI::App* exporter = app.add_subcommand("export", "the books as CSV");
    exporter->add_flag("--all", s.all, "add the book files the index does not list");
    exporter->add_option("-o,--output", s.output, "write the CSV to FILE, not standard output");
    addCsvEncoding(exporter, s, false);
    addSeparator(exporter, s, false);
    exporter->add_flag("--decimal-comma", s.decimalComma,
                       "write prices and quantities with a decimal comma (\"12,50\"); needs "
                       "--separator \";\" or tab");
    addEncoding(exporter, s, false);
    addDirectory(exporter, s, true);

    CLI::App* importer = app.add_subcommand("import", "create or change books from a CSV");
    importer->add_option("FILE", s.csv, "the CSV file")->required();
    importer->add_flag("-n,--dry-run", s.dryRun, "say what would happen; write nothing");
    importer->add_flag("--isbn-digits", s.isbnDigits,
                       "store an ISBN written with hyphens or spaces in its digits, as a scanner "
                       "reads it");
    addCsvEncoding(importer, s, true);
    addSeparator(importer, s, true);
    addEncoding(importer, s, false);
    addDirectory(importer, s, true);

    CLI::App* receive = app.add_subcommand(
        "receive", "count a delivery into the stock: ISBN COPIES, or a CSV of isbn and copies");
    // With one or two words allowed here, a trailing DIR could not be told from the copies, so
    // receive takes the shop by -C only.
    receive
        ->add_option("ITEMS", s.delivery,
                     "ISBN COPIES (below zero: sent back), or FILE.csv with the columns isbn "
                     "and copies")
        ->required()
        ->expected(1, 2)
        ->type_name("");
    receive->add_flag("-n,--dry-run", s.dryRun, "say what would happen; write nothing");
    addCsvEncoding(receive, s, true);
    addSeparator(receive, s, true);
    addEncoding(receive, s, false);

    CLI::App* remove = app.add_subcommand("remove", "take books out of the shop");
    remove->add_option("ISBN", s.isbns, "the books to remove")->required();
    remove->add_flag("--force", s.force,
                     "remove a file the index does not list even when it is no book");
    addDirectory(remove, s, false);

    CLI::App* catalog =
        app.add_subcommand("catalog", "make the search catalog anew from every listed book");
    addDirectory(catalog, s, true);

    CLI::App* sales = app.add_subcommand("sales", "the takings per till and the copies per book");
    CLI::Option* day =
        sales->add_option("--day", s.sales.day, "the local day YYYY-MM-DD (default: today)");
    CLI::Option* from = sales->add_option("--from", s.sales.from, "the first local day of a span");
    CLI::Option* to = sales->add_option("--to", s.sales.to, "the last local day of a span");
    // A single day cannot be mixed with either end of a span. The parser lets --from or --to stand
    // alone.
    day->excludes(from)->excludes(to);
    sales->add_option("--till", s.sales.till, "only the changes of this till");
    sales->add_option("--by", s.sales.by, "one table: by book, till, day, hour or drawer")
        ->check(CLI::IsMember({"book", "till", "day", "hour", "drawer"}));
    sales->add_flag("--csv", s.sales.csv, "CSV for a spreadsheet (UTF-8)");
    addEncoding(sales, s, true);

    CLI::App* counter = app.add_subcommand(
        "count", "a till's drawer on record: its float at the start, the cash counted at the end");
    counter->add_option("--till", s.drawerTill, "the till whose drawer it is")->required();
    // Both amounts stay text here; countDrawer is given them as they were typed.
    CLI::Option* floatOption = counter->add_option(
        "--float", s.drawerFloat, "the cash put in the drawer at the start (\"150.00\")");
    CLI::Option* countedOption = counter->add_option("--counted", s.drawerCounted,
                                                     "the cash counted in the drawer at the end");
    // This refuses both amounts together; the check after the parse refuses neither. Together they
    // ensure that exactly one is given.
    floatOption->excludes(countedOption);

    CLI::App* report = app.add_subcommand(
        "report", "the day's page: the figures and charts of a day or span as one HTML file");
    // The day, span and till go into the same SalesOptions that the sales command fills, with the
    // same exclusions.
    CLI::Option* reportDay =
        report->add_option("--day", s.sales.day, "the local day YYYY-MM-DD (default: today)");
    CLI::Option* reportFrom =
        report->add_option("--from", s.sales.from, "the first local day of a span");
    CLI::Option* reportTo = report->add_option("--to", s.sales.to, "the last local day of a span");
    reportDay->excludes(reportFrom)->excludes(reportTo);
    report->add_option("--till", s.sales.till, "only the changes of this till");
    // Has a field of its own because its default is 5, whereas the --below of list starts at 0.
    report->add_option("--below", s.pageBelow, "the reorder list: stock below N (default 5)");
    report->add_option("--html", s.page, "write the page to FILE")->required()->type_name("FILE");
    addEncoding(report, s, false);

    CLI::App* journal = app.add_subcommand("journal", "the shop's changes on record, line by line");
    journal->add_option("--tail", s.tail, "only the last N lines")->check(CLI::PositiveNumber);
    journal->add_flag("--csv", s.csvOut, "CSV for a spreadsheet (UTF-8)");
    addEncoding(journal, s, true);

    CLI::App* voider = app.add_subcommand("void", "take back a sale or return by its journal line");
    voider->add_option("N", s.line, "the journal line's number")
        ->required()
        ->check(CLI::PositiveNumber);

    CLI::App* settle = app.add_subcommand(
        "settle", "make a change that did not reach its book, by its journal line");
    settle->add_option("N", s.line, "the journal line's number")
        ->required()
        ->check(CLI::PositiveNumber);

    CLI::App* receipt = app.add_subcommand("receipt", "a customer sale's receipt again");
    receipt->add_option("N", s.receipt, "the receipt's number (default: the last one)")
        ->check(CLI::PositiveNumber);
    // Kept so that --pdf can exclude it: a receipt goes to the printer or into a file, not both in
    // one run.
    CLI::Option* print = receipt->add_flag("--print", s.print, "send it to TAVORA_RECEIPT_PRINTER");
    receipt->add_option("--pdf", s.pdf, "write it as a PDF into FILE")
        ->type_name("FILE")
        ->excludes(print);
    addEncoding(receipt, s, true);

    CLI::App* settings =
        app.add_subcommand("settings", "the shop's settings in force and where each came from");
    addEncoding(settings, s, true);

    CLI::App* selftest = app.add_subcommand(
        "selftest", "tell whether the shop's disk is safe for tills on several machines");
    // Being required, the flag makes a bare "selftest" a usage error.
    selftest
        ->add_flag("--shared", s.shared,
                   "run at the same time on every machine that mounts the shop directory")
        ->required();
    selftest->add_option("--rounds", s.rounds, "turns this run takes (default 100)")
        ->check(CLI::Range(1, 100000));
    selftest
        ->add_option("--wait", s.waitSeconds,
                     "seconds to wait for the runs on other machines (default 20)")
        ->check(CLI::Range(1, 3600));
    addDirectory(selftest, s, true);

    CLI::App* backup = app.add_subcommand(
        "backup", "the whole shop into one archive, as one moment while the tills sell");
    backup->add_option("FILE", s.archive, "the archive (tar; .gz, .xz, .zst, .bz2 compress it)")
        ->required();
    addDirectory(backup, s, false);

    CLI::App* restore =
        app.add_subcommand("restore", "make a new shop from a backup, byte for byte, and check it");
    restore->add_option("FILE", s.archive, "the archive written by backup")->required();
    restore->add_option("DIR", s.target, "an empty or new directory for the shop")->required();

    addShopOption(app, s);
    // Words the tool does not take stay with it instead of failing the parse, so that a
    // command it does not know is told as such, with the list of commands; anything
    // else it does not take is reported as CLI11 reports it.
    app.allow_extras();
    // Reports words that no command took. The first one decides: "foo" is told as an unknown
    // command with the list of commands, while "--foo" is reported in CLI11's own words.
    auto extras = [&app]() -> int {
        const std::vector<std::string> left = app.remaining();
        // Searching backwards from position 0 can match only there, so this asks whether the word
        // starts with a dash.
        if (left.empty() || left.front().rfind('-', 0) == 0) {
            const int status = app.exit(CLI::ExtrasError(left));
            return status == 0 ? shop::kExitOk : shop::kExitUsage;
        }
        // Built from the commands themselves, so a newly added command appears in the message
        // without a change here.
        std::string names;
        for (const CLI::App* sub : app.get_subcommands({}))
            names += (names.empty() ? "" : ", ") + sub->get_name();
        std::fprintf(stderr, "%s: unknown command \"%s\"; the commands are %s\n", shop::kProgram,
                     left.front().c_str(), names.c_str());
        std::fprintf(stderr, "Run with --help for more information.\n");
        return shop::kExitUsage;
    };

    // The checks that span several options throw CLI11's own error type inside this block, so they
    // are reported and end with the same exit status as the errors of the parse.
    try {
        app.parse(argc, argv);
        // Both counts are 0 only when neither amount was typed.
        if (counter->parsed() && floatOption->count() + countedOption->count() == 0)
            throw CLI::ValidationError("count needs --float AMOUNT or --counted AMOUNT");
        if (shopNamings(app) > 1)
            throw CLI::ValidationError("the shop directory is given more than once");
        // With no --separator, separatorOf gives 0, so --decimal-comma alone is refused too;
        // export would part the cells with commas.
        if (exporter->parsed() && s.decimalComma && separatorOf(s.separator) != ';' &&
            separatorOf(s.separator) != '\t')
            throw CLI::ValidationError(
                "--decimal-comma needs --separator \";\" or tab: a comma parts the cells");
        // With --encoding utf-8 the shop's bytes go through unchanged, so there are
        // no characters to write in another encoding.
        if (s.encoding == Encoding::utf8 &&
            (s.csvEncoding == CsvEncoding::windows1252 || s.csvEncoding == CsvEncoding::latin1))
            throw CLI::ValidationError(
                "--csv-encoding " + std::string(shop::csvEncodingName(s.csvEncoding)) +
                " needs the shop's Latin-1: --encoding utf-8 passes bytes unchanged");
    } catch (const CLI::ParseError& e) {
        // Leftover words are reported first. For "tavora-shop foo" the parse fails because no
        // command was given, and that message would hide the misspelt word.
        if (!app.remaining().empty()) return extras();
        // --help and --version also arrive here as exceptions. For them exit() prints the text and
        // returns 0, which becomes kExitOk; every other status becomes kExitUsage.
        int status = app.exit(e);
        return status == 0 ? shop::kExitOk : shop::kExitUsage;
    }
    // Words can be left over after a parse that succeeded, since the tool itself allows extras.
    if (!app.remaining().empty()) return extras();

    // Files named on the command line are taken from where the tool was started.
    if (restore->parsed()) return shop::restoreShop(s.archive, s.target, shop::localeEncoding());
    // The archive is written after the change of directory, so its path is fixed now: started in
    // /home/a with "-C shop", the name b.tar means /home/a/b.tar and not a file inside the shop.
    // The report's page needs the same.
    if (backup->parsed()) s.archive = std::filesystem::absolute(s.archive).string();
    if (report->parsed()) s.page = std::filesystem::absolute(s.page).string();
    // The CSV is a file of the user's, not of the shop: opened before the tool
    // goes to the shop, and read a block at a time, as often as its command needs.
    const std::string csvPath = importer->parsed()                            ? s.csv
                                : receive->parsed() && s.delivery.size() == 1 ? s.delivery[0]
                                                                              : "";
    // Closes the CSV on every way out of the function; the deleter is not called while the pointer
    // is null.
    std::unique_ptr<FILE, int (*)(FILE*)> csvFile(nullptr, std::fclose);
    if (!csvPath.empty()) {
        csvFile.reset(shop::openCsvFile(csvPath));
        if (csvFile == nullptr) {
            shop::say(csvPath, std::strerror(errno));
            return shop::kExitProblem;
        }
    }
    // Only borrows the file, which csvFile owns and keeps open until the command is done.
    shop::CsvInput csv(csvFile.get());
    // A separator of 0 here means that none was given.
    shop::CsvReading reading{s.csvEncoding, separatorOf(s.separator)};
    // A function that hands each delivery to a visitor, so receiveBooks works the same way for a
    // single pair of words and for a CSV of any length.
    shop::Deliveries delivered;
    // The pair goes on as typed, as one delivery with an empty third field. Returning true says
    // that the reading itself did not fail.
    if (receive->parsed() && s.delivery.size() == 2)
        delivered = [&](const std::function<void(const shop::Delivery&)>& visit) {
            visit({s.delivery[0], s.delivery[1], ""});
            return true;
        };
    if (receive->parsed() && s.delivery.size() == 1) {
        // Read through once before any stock changes: a file that is no delivery's
        // CSV, or is malformed anywhere, changes nothing.
        if (!shop::readDeliveries(csvPath, csv, s.encoding, &reading, [](const shop::Delivery&) {}))
            return shop::kExitProblem;
        // Reads the file again, this time for the real visitor. It captures csv, reading and
        // csvPath by reference, so it may be called only while this function runs.
        delivered = [&](const std::function<void(const shop::Delivery&)>& visit) {
            return shop::readDeliveries(csvPath, csv, s.encoding, &reading, visit);
        };
    }
    // Opened before the change of directory, so a relative FILE is made where the tool was
    // started.
    FILE* out = stdout;
    if (exporter->parsed() && !s.output.empty()) {
        out = std::fopen(s.output.c_str(), "wb");
        if (out == nullptr) {
            shop::say(s.output, std::strerror(errno));
            return shop::kExitProblem;
        }
    }
    // From here on relative paths mean the shop's files. The CSV and the export's file are already
    // open and are not affected.
    if (::chdir(s.directory.c_str()) != 0) {
        shop::say(s.directory, std::strerror(errno));
        return shop::kExitProblem;
    }

    // A CSV has its own characters; only a terminal's are the locale's.
    bool given = false;
    // Commands without --encoding give a null option and are skipped. The count is needed because
    // a typed "latin-1" equals the field's default.
    for (const CLI::App* command : app.get_subcommands())
        if (const CLI::Option* option = command->get_option_no_throw("--encoding"))
            given = given || option->count() > 0;
    // The same command can fall on either side: "sales" prints a table for the terminal, while
    // "sales --csv" keeps the fixed default whatever the locale is.
    const bool toTerminal =
        !(exporter->parsed() || importer->parsed() || (sales->parsed() && s.sales.csv) ||
          (journal->parsed() && s.csvOut) || (list->parsed() && s.listCsv) || report->parsed());
    // A typed --encoding wins. Otherwise a terminal in a UTF-8 locale gets latin1, whose bytes are
    // converted to UTF-8, and one in a Latin-1 locale gets utf8, which passes the shop's bytes
    // through unchanged.
    const Encoding encoding = given || !toTerminal ? s.encoding : shop::localeEncoding();

    int status = shop::kExitOk;
    if (check->parsed()) status = shop::checkShop(encoding);
    // The target for --to goes as a pointer, null when it was not given, so that "--to 0" differs
    // from no target.
    if (list->parsed())
        status = below->count() > 0 ? shop::listBooksBelow(
                                          s.below, list->count("--to") > 0 ? &s.reorderTo : nullptr,
                                          s.listCsv, encoding)
                                    : shop::listBooks(s.all, encoding);
    // Prices include the shop's tax; its settings say at what rate.
    if (sales->parsed() || report->parsed()) s.sales.taxRate = shopSettings().taxRate;
    // Must come after the tax rate is put into s.sales just above, as that field travels with the
    // options.
    if (sales->parsed()) status = shop::salesReport(s.sales, encoding);
    if (journal->parsed()) status = shop::showJournal(s.tail, s.csvOut, encoding);
    if (voider->parsed()) status = shop::voidLine(s.line);
    if (settle->parsed()) status = shop::settleLine(s.line);
    if (receipt->parsed()) status = shop::showReceipt(s.receipt, s.print, s.pdf, encoding);
    if (settings->parsed()) status = shop::showSettings(encoding);
    if (find->parsed()) status = shop::findBooks(s.text, encoding);
    // Puts the writing defaults in place of the values that mean "not given": automatic becomes
    // UTF-8 and an empty separator becomes a comma.
    if (exporter->parsed())
        status = shop::exportBooks(
            s.all, encoding,
            {s.csvEncoding == CsvEncoding::automatic ? CsvEncoding::utf8 : s.csvEncoding,
             s.separator.empty() ? ',' : separatorOf(s.separator), s.decimalComma},
            out);
    if (importer->parsed())
        status = shop::importBooks(s.csv, csv, s.dryRun, encoding, reading, s.isbnDigits);
    if (remove->parsed()) status = shop::removeBooks(s.isbns, s.force);
    if (catalog->parsed()) status = shop::makeCatalog();
    if (receive->parsed()) status = shop::receiveBooks(delivered, s.dryRun, encoding);
    // Exactly one amount was given, as the parse made sure, so no --float means --counted. The
    // branch also picks the journal kind that goes on record.
    if (counter->parsed())
        status = floatOption->count() > 0
                     ? shop::countDrawer(s.drawerTill, JournalKind::drawerFloat, s.drawerFloat)
                     : shop::countDrawer(s.drawerTill, JournalKind::drawerCounted, s.drawerCounted);
    if (selftest->parsed()) status = shop::selfTestShared(s.rounds, s.waitSeconds);
    if (backup->parsed()) status = shop::backupShop(s.archive);
    if (report->parsed()) status = shop::dayPage(s.sales, s.pageBelow, s.page, encoding);
    // Buffered output may reach the disk only at the close, so a full disk can show up here first.
    // The failure then replaces the command's own status, even a successful one.
    if (out != stdout && std::fclose(out) != 0) {
        shop::say(s.output, std::strerror(errno));
        status = shop::kExitProblem;
    }
    return status;
}

}  // namespace

// Both handlers fall through to the last return, so an exception that escapes a command ends as
// kExitProblem.
int main(int argc, char** argv) {
    // A failure no command expects (memory run out) is reported, not a crash.
    try {
        return runTool(argc, argv);
    } catch (const std::exception& e) {
        shop::say("error", e.what());
    } catch (...) {
        // Catches what is thrown without deriving from std::exception, which has no message to
        // show.
        shop::say("error", "unexpected failure");
    }
    return shop::kExitProblem;
}
