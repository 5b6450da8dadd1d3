// tavora_search, the search program: the shared frame around the search screen.
#include "search.h"

int main(int argc, char** argv) { runProgram(argc, argv, kSearchFrame, buildScreen); }
