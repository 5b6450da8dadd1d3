// What the program unit tests share: a fixture that builds a screen over the
// recording GL stand-in and works in a fresh shop directory, file helpers, and a
// reader for the widgets a screen made.
#pragma once

#include <GL/freeglut.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "frame.h"
#include "glrecord.h"
#include "internal.h"
#include "shop_support.h"

// The journal's text with each line's time (its second field) put as "<time>":
// times change from one run of a change to the next.
inline std::string journalWithoutTimes(const std::string& text) {
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(start, end - start);
        const size_t first = line.find('\t');
        const size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
        out += second == std::string::npos
                   ? line
                   : line.substr(0, first + 1) + "<time>" + line.substr(second);
        start = end;
    }
    return out;
}

namespace shop {

// A fresh temporary directory that the process works in for one test.
class ShopTest : public ::testing::Test {
protected:
    void openScreen(const FrameConstants& frame, void (*buildScreen)()) {
        muiResetToolkit();
        glrec::reset();
        resetFrame();
        // The pulldown bar takes its box from the window.
        glrec::setGet(GLUT_WINDOW_WIDTH, frame.width);
        glrec::setGet(GLUT_WINDOW_HEIGHT, frame.height);
        dir_.emplace("tavora-programs");
        ASSERT_FALSE(dir_->path().empty());
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_->path());
        buildScreen();
    }

    void TearDown() override {
        muiResetToolkit();
        if (dir_) {
            std::filesystem::current_path(old_);
            dir_.reset();
        }
    }

    static void put(const std::string& name, const std::string& content) {
        std::ofstream(name, std::ios::binary) << content;
    }

    // The whole file, or "<none>".
    static std::string read(const std::string& name) { return shopsupport::fileBytes(name); }

    // Every name in the directory with its content, sorted, the store's lock file
    // left out: a picture of the shop to compare before and after an action.
    static std::string snapshot() {
        std::vector<std::string> lines;
        for (const auto& entry : std::filesystem::directory_iterator(".")) {
            const std::string name = entry.path().filename().string();
            if (name == ".tavora.lock") continue;
            std::string bytes = entry.is_regular_file() ? read(name) : "<dir>";
            // The journal's times change from one run of a change to the next.
            if (name == ".tavora-journal") bytes = journalWithoutTimes(bytes);
            bytes.insert(0, name + "=[");
            lines.push_back(bytes + "]");
        }
        std::sort(lines.begin(), lines.end());
        std::string all;
        for (const auto& line : lines) all += line + "\n";
        return all;
    }

private:
    std::optional<shopsupport::TempDir> dir_;
    std::filesystem::path old_;
};

// The first line a text list shows, or "<no lines>" while it has none; a list
// never holds more lines than it is high.
inline std::string shown(muiObject* list, int line = 0) {
    const auto* r = static_cast<const MuiTextListRecord*>(list->object);
    if (!r->strings || r->count <= line) return "<no lines>";
    EXPECT_LE(r->count, r->lines);
    return r->strings[line];
}

// The screen's widgets, oldest first, each as its constructor arguments and text.
inline std::vector<std::string> describeScreen() {
    std::vector<muiObject*> objects;
    for (muiCons* c = muiGetListCons(1); c; c = c->next) objects.insert(objects.begin(), c->obj);
    std::vector<std::string> out;
    char text[300];
    for (muiObject* o : objects) {
        switch (o->type) {
            case muiButton:
                std::snprintf(text, sizeof text, "button(%d,%d,%d,%d) %s", o->xmin, o->xmax,
                              o->ymin, o->ymax, static_cast<MuiButtonRecord*>(o->object)->label);
                break;
            case muiLabel:
            case muiBoldLabel:
                std::snprintf(text, sizeof text, "%s(%d,%d) %s",
                              o->type == muiLabel ? "label" : "bold", o->xmin, o->ymin,
                              static_cast<char*>(o->object));
                break;
            case muiTextbox:
                std::snprintf(text, sizeof text, "textbox(%d,%d,%d)", o->xmin, o->xmax, o->ymin);
                break;
            case muiTextList:
                std::snprintf(text, sizeof text, "textlist(%d,%d,%d,%d)", o->xmin, o->ymin, o->xmax,
                              static_cast<MuiTextListRecord*>(o->object)->lines);
                break;
            case muiPulldown: {
                const auto* r = static_cast<MuiPulldownRecord*>(o->object);
                std::snprintf(text, sizeof text, "pulldown(%d,%d) %s%s help %s%s", o->xmin, o->xmax,
                              r->count == 1 ? r->entries[0].name : "?",
                              r->entries[0].makeMenu == makeFileMenu ? "=file" : "=?",
                              r->help ? r->entries[30].name : "?",
                              r->entries[30].makeMenu == makeAboutMenu ? "=about" : "=?");
                break;
            }
            default: std::snprintf(text, sizeof text, "kind %d", o->type); break;
        }
        out.push_back(text);
    }
    return out;
}

// Makes every write that would make a regular file longer than `room` bytes fail
// for the scope, as a full disk would (by default every write): a file size limit,
// with the signal it raises ignored. A write that crosses the limit writes the
// bytes that fit and reports them, as one on a nearly full disk can.
class WritesFail {
public:
    explicit WritesFail(rlim_t room = 0) {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldSignal_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limited = old_;
        limited.rlim_cur = room;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~WritesFail() {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, oldSignal_);
    }
    WritesFail(const WritesFail&) = delete;
    WritesFail& operator=(const WritesFail&) = delete;

private:
    rlimit old_{};
    void (*oldSignal_)(int) = nullptr;
};

}  // namespace shop
