// trk-asm: assembles script source into a script file, or disassembles one.
//   trk-asm asm IN.txt OUT.bin
//   trk-asm disasm IN.bin OUT.txt
// Exit status 0 on success, 1 with the message (and line) on stderr otherwise.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/lib/asm.h"
#include "tools/lib/disasm.h"
#include "tools/lib/file_io.h"

namespace {

// Returns the failure status, so main can print the help and leave in one statement.
int usage() {
    std::fprintf(stderr,
                 "usage: trk-asm asm IN.txt OUT.bin     assemble script source\n"
                 "       trk-asm disasm IN.bin OUT.txt  disassemble a script file\n"
                 "The repeated command slots have names of their own: NOP (0xA2), NOP_AF, NOP_E9,\n"
                 "UNDEF (0x98), UNDEF_C3, UNDEF_ED, UNDEF_EE and UNDEF_F8.\n");
    return 1;
}

// The path comes first in the message and is the file the failure concerns: the input for reading
// and script errors, the output for writing.
int fail(const std::string& path, const std::string& message) {
    std::fprintf(stderr, "trk-asm: %s: %s\n", path.c_str(), message.c_str());
    return 1;
}

int assemble(const std::string& in, const std::string& out) {
    std::vector<unsigned char> source;
    if (!trk_tools::read_file(in, source)) return fail(in, "cannot read the file");
    std::vector<u8> bytes;
    trk_tools::ScriptError error;
    // The view borrows the bytes of source without copying them, so source must stay alive and
    // unchanged while the script is assembled.
    std::string_view text(reinterpret_cast<const char*>(source.data()), source.size());
    if (!trk_tools::assemble_script(text, bytes, error)) return fail(in, trk_tools::format_script_error(error));
    // The output is opened for writing only after the whole script has been assembled, so a script
    // error leaves an existing file as it was.
    if (!trk_tools::write_file(out, bytes.data(), bytes.size())) return fail(out, "cannot write the file");
    return 0;
}

// The mirror of assemble, with the same order: read, convert in memory, and write only when the
// conversion succeeded.
int disassemble(const std::string& in, const std::string& out) {
    std::vector<unsigned char> bytes;
    if (!trk_tools::read_file(in, bytes)) return fail(in, "cannot read the file");
    std::string text;
    trk_tools::ScriptError error;
    if (!trk_tools::disassemble_script(bytes, text, error)) return fail(in, trk_tools::format_script_error(error));
    if (!trk_tools::write_file(out, text.data(), text.size())) return fail(out, "cannot write the file");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Four arguments are the program name, the command and two paths. Both commands take exactly
    // that many.
    if (argc != 4) return usage();
    if (std::strcmp(argv[1], "asm") == 0) return assemble(argv[2], argv[3]);
    if (std::strcmp(argv[1], "disasm") == 0) return disassemble(argv[2], argv[3]);
    return usage();
}
