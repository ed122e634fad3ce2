// Writes a generated BrelmFD1920 data file: genBrelmFD1920 <file> <episodes> [seed] [fault share].
#include "BrelmFD1920Generator.h"
#include "GeneratorMain.h"

int main(int argc, char** argv) {
    return RunGenerator<TBrelmFD1920Generator>(argc, argv, "BrelmFD1920", 20191101);
}
