// Writes a generated BrelmHF1920 data file: genBrelmHF1920 <file> <episodes> [seed] [fault share].
#include "BrelmHF1920Generator.h"
#include "GeneratorMain.h"

int main(int argc, char** argv) {
    return RunGenerator<TBrelmHF1920Generator>(argc, argv, "BrelmHF1920", 20190701);
}
