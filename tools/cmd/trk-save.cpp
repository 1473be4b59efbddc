// trk-save: lists, shows, exports and checks the save files of a game folder (see
// tools/lib/save_inspect.h).
#include <cstdio>
#include <string>
#include <vector>

#include "tools/lib/save_inspect.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string out, err;
    int status = trk_tools::save_inspect(args, out, err);
    std::fputs(out.c_str(), stdout);
    std::fputs(err.c_str(), stderr);
    return status;
}
