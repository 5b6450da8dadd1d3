// The widget gallery's screen, shared by the program and its windowless test.
#pragma once

// The window. Toolkit coordinates count from the bottom-left corner, y upwards.
constexpr int kGalleryWidth = 400;
constexpr int kGalleryHeight = 480;

// Builds the screen into the current window: its GLUT menus, UI list 1 with one widget
// of every kind, and the pulldown bar. muiInit comes after it.
void buildGalleryScreen();
