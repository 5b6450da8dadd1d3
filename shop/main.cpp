// tavora-shop: the command line of the shop tool. Options are read with CLI11;
// each command then works in the shop directory through the bookstore library.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>

#include "shop.h"

#ifndef TAVORA_VERSION
#define TAVORA_VERSION "unknown"
#endif

namespace {

using shop::Encoding;

struct Settings {
    std::string directory = ".";
    bool all = false;
    bool dryRun = false;
    Encoding encoding = Encoding::latin1;
    std::string output;
    std::string csv;
    std::string text;
    std::vector<std::string> isbns;
};

void addDirectory(CLI::App* command, Settings& s, bool positional) {
    if (positional)
        command->add_option("DIR", s.directory, "the shop directory (default: the current one)");
    else
        command->add_option("-C,--directory", s.directory,
                            "the shop directory (default: the current one)");
}

void addEncoding(CLI::App* command, Settings& s) {
    const std::map<std::string, Encoding> names{{"latin-1", Encoding::latin1},
                                                {"utf-8", Encoding::utf8}};
    command
        ->add_option("--encoding", s.encoding,
                     "latin-1 (the windows' bytes, the default) or utf-8 (bytes unchanged)")
        ->transform(CLI::CheckedTransformer(names, CLI::ignore_case));
}

// Reads the CSV named on the command line: a file of the user's, not of the shop.
bool readWholeFile(const std::string& path, std::string* bytes) {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return false;
    char buf[64 * 1024];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) bytes->append(buf, n);
    bool ok = std::ferror(in) == 0;
    return std::fclose(in) == 0 && ok;
}

int runTool(int argc, char** argv) {
    CLI::App app(
        "Looks after a Tavora shop directory: checks it, lists, finds, exports, "
        "imports and removes books.",
        shop::kProgram);
    app.set_version_flag("--version", std::string(shop::kProgram) + " " + TAVORA_VERSION);
    app.require_subcommand(1);
    Settings s;

    CLI::App* check = app.add_subcommand("check", "report every problem of the shop");
    addDirectory(check, s, true);

    CLI::App* list = app.add_subcommand("list", "the listed books as a table");
    list->add_flag("--all", s.all, "add the book files the index does not list");
    addEncoding(list, s);
    addDirectory(list, s, true);

    CLI::App* find = app.add_subcommand(
        "find", "the listed books whose name, author or publisher holds TEXT, in any case");
    find->add_option("TEXT", s.text, "the text to look for")->required();
    addEncoding(find, s);
    addDirectory(find, s, true);

    CLI::App* exporter = app.add_subcommand("export", "the books as CSV");
    exporter->add_flag("--all", s.all, "add the book files the index does not list");
    exporter->add_option("-o,--output", s.output, "write the CSV to FILE, not standard output");
    addEncoding(exporter, s);
    addDirectory(exporter, s, true);

    CLI::App* importer = app.add_subcommand("import", "create or change books from a CSV");
    importer->add_option("FILE", s.csv, "the CSV file")->required();
    importer->add_flag("-n,--dry-run", s.dryRun, "say what would happen; write nothing");
    addEncoding(importer, s);
    addDirectory(importer, s, true);

    CLI::App* remove = app.add_subcommand("remove", "take books out of the shop");
    remove->add_option("ISBN", s.isbns, "the books to remove")->required();
    addDirectory(remove, s, false);

    // Words the tool does not take stay with it instead of failing the parse, so that a
    // command it does not know is told as such, with the list of commands; anything
    // else it does not take is reported as CLI11 reports it.
    app.allow_extras();
    auto extras = [&app]() -> int {
        const std::vector<std::string> left = app.remaining();
        if (left.empty() || left.front().rfind('-', 0) == 0) {
            const int status = app.exit(CLI::ExtrasError(left));
            return status == 0 ? shop::kExitOk : shop::kExitUsage;
        }
        std::string names;
        for (const CLI::App* sub : app.get_subcommands({}))
            names += (names.empty() ? "" : ", ") + sub->get_name();
        std::fprintf(stderr, "%s: unknown command \"%s\"; the commands are %s\n", shop::kProgram,
                     left.front().c_str(), names.c_str());
        std::fprintf(stderr, "Run with --help for more information.\n");
        return shop::kExitUsage;
    };

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (!app.remaining().empty()) return extras();
        int status = app.exit(e);
        return status == 0 ? shop::kExitOk : shop::kExitUsage;
    }
    if (!app.remaining().empty()) return extras();

    // Files named on the command line are taken from where the tool was started.
    std::string csvBytes;
    if (importer->parsed() && !readWholeFile(s.csv, &csvBytes)) {
        shop::say(s.csv, std::strerror(errno));
        return shop::kExitProblem;
    }
    FILE* out = stdout;
    if (exporter->parsed() && !s.output.empty()) {
        out = std::fopen(s.output.c_str(), "wb");
        if (out == nullptr) {
            shop::say(s.output, std::strerror(errno));
            return shop::kExitProblem;
        }
    }
    if (::chdir(s.directory.c_str()) != 0) {
        shop::say(s.directory, std::strerror(errno));
        return shop::kExitProblem;
    }

    int status = shop::kExitOk;
    if (check->parsed()) status = shop::checkShop();
    if (list->parsed()) status = shop::listBooks(s.all, s.encoding);
    if (find->parsed()) status = shop::findBooks(s.text, s.encoding);
    if (exporter->parsed()) status = shop::exportBooks(s.all, s.encoding, out);
    if (importer->parsed()) status = shop::importBooks(s.csv, csvBytes, s.dryRun, s.encoding);
    if (remove->parsed()) status = shop::removeBooks(s.isbns);
    if (out != stdout && std::fclose(out) != 0) {
        shop::say(s.output, std::strerror(errno));
        status = shop::kExitProblem;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // A failure no command expects (memory run out) is reported, not a crash.
    try {
        return runTool(argc, argv);
    } catch (const std::exception& e) {
        shop::say("error", e.what());
    } catch (...) {
        shop::say("error", "unexpected failure");
    }
    return shop::kExitProblem;
}
