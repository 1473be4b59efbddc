// trk-demo: makes the demo game's folder from its sources, and installs a game folder.
//   trk-demo build SOURCE GAME_DIR [--work DIR] [--plain] [--install] [--quiet]
//   trk-demo install GAME_DIR
#include <cstdio>
#include <string>
#include <vector>

#include "tools/lib/demo_build.h"
#include "tools/lib/install.h"

namespace {

const char* const USAGE =
    "usage: trk-demo build SOURCE GAME_DIR [--work DIR] [--plain] [--install] [--quiet]\n"
    "       trk-demo install GAME_DIR\n"
    "\n"
    "build    makes GAME_DIR from the demo sources in SOURCE (the project's demo folder): the five\n"
    "         archives in GAME_DIR/pac and the movie in GAME_DIR/movie. The pictures are also written\n"
    "         as PNG into the work folder (default GAME_DIR-work). --plain stores scripts and pictures\n"
    "         without LZS packing; --install also installs the folder.\n"
    "install  writes the install values of GAME_DIR into the registry store, as trk-config install\n"
    "         does; start the game with GAME_DIR as the current directory.\n"
    "\n"
    "The store is $XDG_CONFIG_HOME/trk/registry.ini (~/.config/trk/registry.ini when XDG_CONFIG_HOME is unset).\n"
    "Exit status: 0 on success, 1 with a message otherwise.\n";

// Returns 1 so that a caller can print the message and pass on the exit status in one statement.
int fail(const std::string& message) {
    std::fprintf(stderr, "trk-demo: %s\n", message.c_str());
    return 1;
}

// A failure ends with status 1 and the error text, while a warning goes to stderr and still leaves
// status 0. build() calls this too, so both commands report an install in the same way.
int install(const std::string& game_dir) {
    trk_tools::InstallResult result;
    if (!trk_tools::install_game(game_dir, result)) return fail(result.error);
    if (!result.warning.empty()) std::fprintf(stderr, "trk-demo: warning: %s\n", result.warning.c_str());
    return 0;
}

int build(const std::vector<std::string>& args) {
    trk_tools::DemoBuildOptions options;
    bool install_after = false, quiet = false;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // The second test keeps the index inside the list. When --work is the last argument it has
        // no value, so it falls through to the dash test below and is reported as an unknown
        // option.
        if (args[i] == "--work" && i + 1 < args.size())
            options.work = args[++i];
        else if (args[i] == "--plain")
            options.lzs = false;
        else if (args[i] == "--install")
            install_after = true;
        else if (args[i] == "--quiet")
            quiet = true;
        else if (!args[i].empty() && args[i][0] == '-')
            return fail("unknown option " + args[i] + "\n" + USAGE);
        else
            positional.push_back(args[i]);
    }
    // Counted after the loop, so options may stand before, between or after the two paths.
    if (positional.size() != 2) return fail(std::string("bad arguments\n") + USAGE);
    options.source = positional[0];
    options.game = positional[1];
    // Filled in only when --work gave no folder: GAME_DIR "demo" gives "demo-work", beside the
    // game folder and not inside it.
    if (options.work.empty()) options.work = options.game + "-work";

    trk_tools::DemoBuildReport report;
    std::string error;
    if (!trk_tools::build_demo(options, report, error)) return fail(error);
    if (!quiet)
        for (const std::string& line : report.lines) std::printf("%s\n", line.c_str());
    // Reached only after a successful build, so a failed one never touches the install values.
    // With --install the exit status is that of the install, and --quiet hides the report lines
    // but not its warning.
    return install_after ? install(options.game) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return fail(std::string("no command\n") + USAGE);
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::fputs(USAGE, stdout);
        return 0;
    }
    // The braces build a new list without the command word, so build() sees only options and
    // paths.
    if (args[0] == "build") return build({args.begin() + 1, args.end()});
    if (args[0] == "install" && args.size() == 2) return install(args[1]);
    // Takes both an unknown command and an install with the wrong number of arguments.
    return fail(std::string("bad arguments\n") + USAGE);
}
