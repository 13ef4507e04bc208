// korvex-bench-measure: the bench's measurement child, one engine run per process.
#include "engine_measure.h"

int main(int argc, char** argv) { return korvex::bench::MeasureCommand(argc, argv); }
