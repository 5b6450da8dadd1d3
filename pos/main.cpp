// tavora, the point-of-sale program: the shared frame around the sale screen.
#include "sale.h"

int main(int argc, char** argv) { runProgram(argc, argv, kSaleFrame, buildScreen); }
