// Builders for the GL calls a look is expected to make, spelt as glrec::Call::str() records
// them, and ToolkitTest, the fixture every toolkit test starts from.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "glrecord.h"
#include "internal.h"

namespace expect {

using Log = std::vector<std::string>;
using Points = std::vector<std::pair<int, int>>;

// The palette's colour calls.
inline constexpr const char* kBlack = "glColor3f(0,0,0)";
inline constexpr const char* kWhite = "glColor3f(255,255,255)";
inline constexpr const char* kLightGray = "glColor3f(214,214,214)";
inline constexpr const char* kGray = "glColor3f(170,170,170)";
inline constexpr const char* kMediumGray = "glColor3f(132,132,132)";
inline constexpr const char* kDarkGray = "glColor3f(85,85,85)";
inline constexpr const char* kDarkestGray = "glColor3f(40,40,40)";
inline constexpr const char* kBlue = "glColor3f(0,0,255)";
inline constexpr const char* kLavender = "glColor3f(113,113,198)";
inline constexpr const char* kRose = "glColor3f(198,113,113)";
inline constexpr const char* kYellow = "glColor3f(255,255,0)";
inline constexpr const char* kSlate = "glColor3f(71,114,114)";
inline constexpr const char* kTeal = "glColor3f(56,199,199)";
inline constexpr const char* kPaleCyan = "glColor3f(128,255,255)";

inline void append(Log& log, const Log& more) { log.insert(log.end(), more.begin(), more.end()); }

inline std::string vertex(int x, int y) {
    return "glVertex2i(" + std::to_string(x) + "," + std::to_string(y) + ")";
}

inline std::string rect(int x1, int y1, int x2, int y2) {
    return "glRecti(" + std::to_string(x1) + "," + std::to_string(y1) + "," + std::to_string(x2) +
           "," + std::to_string(y2) + ")";
}

// One glBegin(mode) .. glEnd() with its vertices as offsets from (x0, y0).
inline Log shape(const char* mode, const Points& pts, int x0 = 0, int y0 = 0) {
    Log out{std::string("glBegin(") + mode + ")"};
    for (auto [dx, dy] : pts) out.push_back(vertex(x0 + dx, y0 + dy));
    out.push_back("glEnd()");
    return out;
}

inline Log strip(const Points& pts, int x0 = 0, int y0 = 0) {
    return shape("GL_LINE_STRIP", pts, x0, y0);
}
inline Log poly(const Points& pts, int x0 = 0, int y0 = 0) {
    return shape("GL_POLYGON", pts, x0, y0);
}

// The same shapes with their colour call first.
inline Log strip(const std::string& color, const Points& pts, int x0 = 0, int y0 = 0) {
    Log out{color};
    append(out, strip(pts, x0, y0));
    return out;
}
inline Log poly(const std::string& color, const Points& pts, int x0 = 0, int y0 = 0) {
    Log out{color};
    append(out, poly(pts, x0, y0));
    return out;
}

inline Log line(int x1, int y1, int x2, int y2) { return strip({{x1, y1}, {x2, y2}}); }

// What muiDrawRectOutline sends.
inline Log outline(int x1, int y1, int x2, int y2) {
    return shape("GL_LINE_LOOP", {{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}});
}

// What muiDrawBevel sends: left and top edges, then right and bottom edges.
inline Log bevel(int xmin, int xmax, int ymin, int ymax, const std::string& first,
                 const std::string& second) {
    Log out = strip(first, {{xmin, ymin}, {xmin, ymax}, {xmax, ymax}});
    append(out, strip(second, {{xmax, ymax - 1}, {xmax, ymin}, {xmin + 1, ymin}}));
    return out;
}

// A string drawn in black from (x, y), its bytes passed signed as muiDrawString passes them.
inline Log drawnString(int x, int y, const std::string& s, const char* font = "helvetica12") {
    Log out = {kBlack, "glRasterPos2i(" + std::to_string(x) + "," + std::to_string(y) + ")"};
    for (char c : s)
        out.push_back(std::string("glutBitmapCharacter(") + font + "," +
                      std::to_string(static_cast<signed char>(c)) + ")");
    return out;
}

}  // namespace expect

// The toolkit and the recorder back at their start values around every test.
class ToolkitTest : public ::testing::Test {
protected:
    void SetUp() override {
        muiResetToolkit();
        glrec::reset();
        results.clear();
    }
    void TearDown() override { muiResetToolkit(); }

    // A callback that notes every call, in order, in results.
    inline static std::vector<std::pair<muiObject*, int>> results;
    static void record(muiObject* obj, int result) { results.emplace_back(obj, result); }

    // A bare object of a kind, with a box, as the kinds' constructors make them.
    static muiObject* bareObject(muiObjectType type, int xmin, int xmax, int ymin, int ymax) {
        muiObject* obj = muiNewObject();
        obj->type = type;
        obj->xmin = xmin;
        obj->xmax = xmax;
        obj->ymin = ymin;
        obj->ymax = ymax;
        return obj;
    }
};
