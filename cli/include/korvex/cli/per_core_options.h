// The command-line options of the per-core stability test, declared on the
// program's parser and read back into its Options.
#pragma once

#include <optional>
#include <string>

#include "korvex/cli/options.h"

namespace CLI {
class App;
}

namespace korvex::cli {

// The texts as given, until the parse is over.
struct PerCoreArguments {
    bool per_core = false;
    std::string processors;
    std::string slice;
    bool keep_going = false;
};

// --per-core, --cores-list, --slice and --keep-going.
void AddPerCoreOptions(CLI::App& app, PerCoreArguments& arguments);

// Fills options.per_core; the error line when the choices do not go together.
std::optional<std::string> ApplyPerCoreOptions(const PerCoreArguments& arguments, bool cores_given, Options& options);

}  // namespace korvex::cli
