// trk-disasm: writes the assembler source of a script file.
//   trk-disasm IN.bin [OUT.txt]     (standard output without OUT.txt)
// Exit status 0 on success, 1 with the message on stderr otherwise.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/lib/disasm.h"
#include "tools/lib/file_io.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: trk-disasm IN.bin [OUT.txt]\n");
        return 1;
    }
    std::vector<unsigned char> bytes;
    if (!trk_tools::read_file(argv[1], bytes)) {
        std::fprintf(stderr, "trk-disasm: %s: cannot read the file\n", argv[1]);
        return 1;
    }
    std::string text;
    trk_tools::ScriptError error;
    if (!trk_tools::disassemble_script(bytes, text, error)) {
        std::fprintf(stderr, "trk-disasm: %s: %s\n", argv[1], trk_tools::format_script_error(error).c_str());
        return 1;
    }
    if (argc == 2) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    if (!trk_tools::write_file(argv[2], text.data(), text.size())) {
        std::fprintf(stderr, "trk-disasm: %s: cannot write the file\n", argv[2]);
        return 1;
    }
    return 0;
}
