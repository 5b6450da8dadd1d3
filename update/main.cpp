// tavora_update, the database-update program: the shared frame around the update screen.
#include "update.h"

int main(int argc, char** argv) { runProgram(argc, argv, kUpdateFrame, buildScreen); }
