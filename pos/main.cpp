// Placeholder screen until the program's screen is written.
#include "bookstore.h"
#include "toolkit.h"

static void buildScreen() {
    createMenus();
    muiNewUIList(1);
    addMenuBar();
}

int main(int argc, char** argv) { runProgram(argc, argv, kSaleFrame, buildScreen); }
