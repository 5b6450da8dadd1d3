// The palette's exact colour values and the GL calls each drawing primitive makes.
#include <gtest/gtest.h>

#include "expected_calls.h"

namespace {

using expect::Log;

// These tests call one drawing routine at a time and compare what the recorder caught with the
// expected list. Most compare the full log as text, so an extra, missing or reordered call fails.
// The colour test reads the numeric arguments instead, because the text form shows components on a
// 0 to 255 scale. The window frame test first folds its calls into one line per colour or shape.
// The recorder is cleared before each table row, so that rows do not see each other's calls.
class DrawTest : public ToolkitTest {};

// Each component must equal the table's integer divided by 255 in single precision, with no
// tolerance. For light gray that is 214.0f / 255.0f, about 0.839. The background entry has the
// same value as light gray.
TEST_F(DrawTest, EachColourIsOneCallWithTheExactSinglePrecisionValues) {
    struct Case {
        const char* name;
        muiColorFunc set;
        int r, g, b;
    };
    const Case cases[] = {
        {"black", muiBlack, 0, 0, 0},
        {"white", muiWhite, 255, 255, 255},
        {"light gray", muiLightGray, 214, 214, 214},
        {"gray", muiGray, 170, 170, 170},
        {"medium gray", muiMediumGray, 132, 132, 132},
        {"dark gray", muiDarkGray, 85, 85, 85},
        {"darkest gray", muiDarkestGray, 40, 40, 40},
        {"blue", muiBlue, 0, 0, 255},
        {"lavender", muiLavender, 113, 113, 198},
        {"rose", muiRose, 198, 113, 113},
        {"yellow", muiYellow, 255, 255, 0},
        {"slate", muiSlate, 71, 114, 114},
        {"teal", muiTeal, 56, 199, 199},
        {"pale cyan", muiPaleCyan, 128, 255, 255},
        {"background", muiBackground, 214, 214, 214},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        glrec::clearCalls();
        c.set();
        const auto& calls = glrec::calls();
        // Fatal on purpose: with no call recorded, the index on the next lines would run past the
        // end.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].fn, "glColor3f");
        const int want[] = {c.r, c.g, c.b};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(static_cast<float>(calls[0].args[i]), static_cast<float>(want[i]) / 255.0f)
                << "component " << i;
    }
}

// The arguments are xmin, xmax, ymin, ymax, unlike the x1, y1, x2, y2 of the rectangle routines.
// The second strip starts at (20,39) and ends at (11,30), one pixel short of the corners (20,40)
// and (10,30), so both corners keep the first colour.
TEST_F(DrawTest, BevelDrawsLeftAndTopThenRightAndBottom) {
    muiDrawBevel(10, 20, 30, 40, muiWhite, muiBlack);
    EXPECT_EQ(glrec::log(),
              (Log{"glColor3f(255,255,255)", "glBegin(GL_LINE_STRIP)", "glVertex2i(10,30)",
                   "glVertex2i(10,40)", "glVertex2i(20,40)", "glEnd()", "glColor3f(0,0,0)",
                   "glBegin(GL_LINE_STRIP)", "glVertex2i(20,39)", "glVertex2i(20,30)",
                   "glVertex2i(11,30)", "glEnd()"}));
}

TEST_F(DrawTest, PrimitivesMakeTheirGlCalls) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because none of the lambdas captures anything; the
        // arguments are fixed inside each one.
        void (*draw)();
        Log calls;
    };
    const Case cases[] = {
        {"fill", [] { muiFillRect(1, 2, 3, 4); }, {"glRecti(1,2,3,4)"}},
        {"outline",
         [] { muiDrawRectOutline(1, 2, 3, 4); },
         {"glBegin(GL_LINE_LOOP)", "glVertex2i(1,2)", "glVertex2i(1,4)", "glVertex2i(3,4)",
          "glVertex2i(3,2)", "glEnd()"}},
        {"erase leaves the background grey current",
         [] { muiEraseRect(5, 6, 7, 8); },
         {"glColor3f(214,214,214)", "glRecti(5,6,7,8)"}},
        {"line strip",
         [] {
             // The begin call sends the first vertex itself, so two points need only one
             // muiVertex. The polygon below works the same way.
             muiBeginLineStrip(1, 2);
             muiVertex(3, 4);
             muiEnd();
         },
         {"glBegin(GL_LINE_STRIP)", "glVertex2i(1,2)", "glVertex2i(3,4)", "glEnd()"}},
        {"polygon",
         [] {
             muiBeginPolygon(-1, -2);
             muiVertex(3, 4);
             muiEnd();
         },
         {"glBegin(GL_POLYGON)", "glVertex2i(-1,-2)", "glVertex2i(3,4)", "glEnd()"}},
        {"raster position", [] { muiSetRasterPos(12, 34); }, {"glRasterPos2i(12,34)"}},
        {"clip",
         [] { muiSetClip(1, 2, 30, 40); },
         {"glScissor(1,2,30,40)", "glEnable(GL_SCISSOR_TEST)"}},
        {"clear clip", [] { muiClearClip(); }, {"glDisable(GL_SCISSOR_TEST)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        glrec::clearCalls();
        c.draw();
        EXPECT_EQ(glrec::log(), c.calls);
    }
}

// Styles 1 and 2 share one font, style 3 uses the fixed 9by15, and style 4 draws nothing. The
// expected calls hold characters only: muiDrawString sets neither colour nor raster position, so a
// caller has to do that first. Bytes above 127 must reach GLUT as positive codes: \xe9 is 233,
// where a signed char would give -23.
TEST_F(DrawTest, StringsChooseTheFontByStyleAndPassUnsignedCodes) {
    struct Case {
        const char* name;
        const char* text;
        int style;
        Log calls;
    };
    const Case cases[] = {
        {"style 1",
         "Ab",
         1,
         {"glutBitmapCharacter(helvetica12,65)", "glutBitmapCharacter(helvetica12,98)"}},
        {"style 2", "A", 2, {"glutBitmapCharacter(helvetica12,65)"}},
        {"style 3", "A", 3, {"glutBitmapCharacter(9by15,65)"}},
        {"Latin-1 codes arrive unsigned",
         "Caf\xe9\x80\xff",
         2,
         {"glutBitmapCharacter(helvetica12,67)", "glutBitmapCharacter(helvetica12,97)",
          "glutBitmapCharacter(helvetica12,102)", "glutBitmapCharacter(helvetica12,233)",
          "glutBitmapCharacter(helvetica12,128)", "glutBitmapCharacter(helvetica12,255)"}},
        {"and so in the text box's font", "\xe9", 3, {"glutBitmapCharacter(9by15,233)"}},
        {"empty text draws nothing", "", 2, {}},
        {"unknown style draws nothing", "A", 4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        glrec::clearCalls();
        muiDrawString(c.text, c.style);
        EXPECT_EQ(glrec::log(), c.calls);
    }
}

// Outline k, for k from 0 to 7, runs from (k,k) to (99-k,79-k); the last is (7,7) to (92,72). The
// three dark gray lines come at the end because they go over the bottom edges of outlines 1 to 3,
// and drawn earlier they would be covered.
TEST_F(DrawTest, WindowFrameIsEightOutlinesAndThreeShadowLines) {
    // muiDrawWindowFrame takes no arguments and uses the size remembered here.
    muiReshapeCallback(100, 80);  // w = 99, h = 79
    glrec::clearCalls();
    muiDrawWindowFrame();

    // Summarise the calls as colour changes and shapes so the frame reads as a list.
    Log shapes;
    // Kept outside the loop because a shape spans several calls: glBegin starts the text, each
    // vertex extends it and glEnd stores it. Calls other than these and glColor3f do not appear in
    // the summary.
    std::string shape;
    for (const glrec::Call& c : glrec::calls()) {
        if (c.fn == "glColor3f") shapes.push_back(c.str());
        if (c.fn == "glBegin") shape = c.str();
        // The name glVertex2i is ten characters long, so this keeps only the coordinates, such as
        // (0,79).
        if (c.fn == "glVertex2i") shape += " " + c.str().substr(10);
        if (c.fn == "glEnd") shapes.push_back(shape);
    }
    EXPECT_EQ(shapes, (Log{
                          "glColor3f(0,0,0)",
                          "glBegin(GL_LINE_LOOP) (0,0) (0,79) (99,79) (99,0)",
                          "glColor3f(255,255,255)",
                          "glBegin(GL_LINE_LOOP) (1,1) (1,78) (98,78) (98,1)",
                          "glBegin(GL_LINE_LOOP) (2,2) (2,77) (97,77) (97,2)",
                          "glColor3f(170,170,170)",
                          "glBegin(GL_LINE_LOOP) (3,3) (3,76) (96,76) (96,3)",
                          "glBegin(GL_LINE_LOOP) (4,4) (4,75) (95,75) (95,4)",
                          "glBegin(GL_LINE_LOOP) (5,5) (5,74) (94,74) (94,5)",
                          "glBegin(GL_LINE_LOOP) (6,6) (6,73) (93,73) (93,6)",
                          "glColor3f(0,0,0)",
                          "glBegin(GL_LINE_LOOP) (7,7) (7,72) (92,72) (92,7)",
                          "glColor3f(85,85,85)",
                          "glBegin(GL_LINE_STRIP) (1,1) (98,1)",
                          "glBegin(GL_LINE_STRIP) (2,2) (97,2)",
                          "glBegin(GL_LINE_STRIP) (3,3) (96,3)",
                      }));
}

}  // namespace
