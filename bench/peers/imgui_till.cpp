// The till's start screen in Dear ImGui on its GLUT and OpenGL2 back ends, a peer of
// tavora in the window benchmarks: the same window (348 x 460 at 10, 20, same title),
// the same 16 widgets with the same texts in the same places, in one borderless ImGui
// window that fills the GLUT window. It draws a frame on each event, as ImGui
// programs do, and none while nothing happens; its frames are the swaps that the
// benchmark's preloaded counter sees.
#include <GL/freeglut.h>
#include <imgui.h>
#include <imgui_impl_glut.h>
#include <imgui_impl_opengl2.h>

#include <cstdlib>

namespace {

constexpr int kWidth = 348, kHeight = 460;

const char* const kAboutLines[] = {
    "Tavora Bookstore System by the Tavora company", "",
    "Project manager: Tavora project lead",          "Group members  : Tavora developers",
    "                           : Tavora designers", "                           : Tavora testers",
    "                           : Tavora support",
};

char itemId[64], quantity[64];

// A widget's box as the toolkit gives it, y from the bottom, turned to ImGui's.
void at(int xmin, int ymax) { ImGui::SetCursorPos(ImVec2(xmin, kHeight - ymax)); }

void label(int x, int baseline, const char* text) {
    ImGui::SetCursorPos(ImVec2(x, kHeight - baseline - 13));
    ImGui::TextUnformatted(text);
}

void textbox(const char* id, char* text, int xmin, int xmax, int ymin, int ymax) {
    at(xmin, ymax);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(198, 113, 113, 255));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        ImVec2(4, (ymax - ymin - ImGui::GetFontSize()) / 2));
    ImGui::SetNextItemWidth(xmax - xmin);
    ImGui::InputText(id, text, 64);
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
}

void textList(const char* id, int xmin, int xmax, int ymin, int ymax) {
    at(xmin, ymax);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(170, 170, 170, 255));
    if (ImGui::BeginListBox(id, ImVec2(xmax - xmin, ymax - ymin))) ImGui::EndListBox();
    ImGui::PopStyleColor();
}

void button(const char* text, int xmin, int xmax, int ymin, int ymax) {
    at(xmin, ymax);
    ImGui::Button(text, ImVec2(xmax - xmin, ymax - ymin));
}

void screen() {
    if (ImGui::BeginMainMenuBar()) {
        if (ImGui::BeginMenu("File")) {
            if (ImGui::MenuItem("Exit")) std::exit(EXIT_SUCCESS);
            ImGui::EndMenu();
        }
        if (ImGui::BeginMenu("About")) {
            for (const char* line : kAboutLines) ImGui::MenuItem(line);
            ImGui::EndMenu();
        }
        ImGui::EndMainMenuBar();
    }
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight));
    ImGui::Begin("till", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoSavedSettings);
    label(10, 415, "Point of sales");
    label(10, 380, "Item ID");
    textbox("##item", itemId, 10, 150, 345, 370);
    label(10, 332, "Quantity");
    textbox("##quantity", quantity, 10, 150, 300, 325);
    label(10, 275, "Book Name");
    textList("##name", 10, 340, 245, 268);
    label(10, 230, "Price (RM)");
    textList("##price", 10, 150, 200, 223);
    label(170, 230, "Quantity left");
    textList("##stock", 170, 310, 200, 223);
    label(10, 183, "Total (RM):");
    textList("##total", 10, 250, 137, 177);
    button("Verify Book name", 10, 150, 65, 90);
    button("Total", 10, 150, 30, 55);
    ImGui::End();
}

void display() {
    ImGui_ImplOpenGL2_NewFrame();
    ImGui_ImplGLUT_NewFrame();
    screen();
    ImGui::Render();
    const ImGuiIO& io = ImGui::GetIO();
    glViewport(0, 0, static_cast<int>(io.DisplaySize.x), static_cast<int>(io.DisplaySize.y));
    glClearColor(214 / 255.0f, 214 / 255.0f, 214 / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
    glutSwapBuffers();
}

// Every event goes to ImGui's back end and asks for a frame.
void redraw() { glutPostRedisplay(); }
void motion(int x, int y) {
    ImGui_ImplGLUT_MotionFunc(x, y);
    redraw();
}
void mouse(int button, int state, int x, int y) {
    ImGui_ImplGLUT_MouseFunc(button, state, x, y);
    redraw();
}
void keyboard(unsigned char c, int x, int y) {
    ImGui_ImplGLUT_KeyboardFunc(c, x, y);
    redraw();
}
void keyboardUp(unsigned char c, int x, int y) {
    ImGui_ImplGLUT_KeyboardUpFunc(c, x, y);
    redraw();
}
void special(int key, int x, int y) {
    ImGui_ImplGLUT_SpecialFunc(key, x, y);
    redraw();
}
void specialUp(int key, int x, int y) {
    ImGui_ImplGLUT_SpecialUpFunc(key, x, y);
    redraw();
}
void reshape(int w, int h) {
    ImGui_ImplGLUT_ReshapeFunc(w, h);
    redraw();
}

}  // namespace

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    glutInitWindowPosition(10, 20);
    glutInitWindowSize(kWidth, kHeight);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
    glutCreateWindow("Tavora Bookstore System");
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsLight();
    ImGui::GetStyle().Colors[ImGuiCol_WindowBg] =
        ImVec4(214 / 255.0f, 214 / 255.0f, 214 / 255.0f, 1);
    ImGui_ImplGLUT_Init();
    ImGui_ImplOpenGL2_Init();
    glutDisplayFunc(display);
    glutReshapeFunc(reshape);
    glutMotionFunc(motion);
    glutPassiveMotionFunc(motion);
    glutMouseFunc(mouse);
    glutKeyboardFunc(keyboard);
    glutKeyboardUpFunc(keyboardUp);
    glutSpecialFunc(special);
    glutSpecialUpFunc(specialUp);
    glutMainLoop();
    ImGui_ImplOpenGL2_Shutdown();
    ImGui_ImplGLUT_Shutdown();
    ImGui::DestroyContext();
    return 0;
}
