// trk-pack: builds, lists and unpacks the engine's hed/pac archives and LZS files.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/lzs.h"
#include "tools/lib/file_io.h"
#include "tools/lib/lzs.h"
#include "tools/lib/pac.h"

namespace {

const char kUsage[] =
    "usage:\n"
    "  trk-pack pack [--plain] PREFIX FILE...     archive the files (entries named after them)\n"
    "  trk-pack pack [--plain] PREFIX --from DIR  archive every file of DIR, in name order\n"
    "  trk-pack list PREFIX                       one line per entry: name, offset, stored size,\n"
    "                                             decoded sample length, lzs or plain\n"
    "  trk-pack extract PREFIX NAME OUT           write the entry's bytes, unpacked\n"
    "  trk-pack lzs-encode [--greedy] IN OUT      pack one file\n"
    "  trk-pack lzs-decode IN OUT                 unpack one file\n"
    "\n"
    "PREFIX is the archive path without its extension, ending with a dot (pac/tak.): the\n"
    "archive is PREFIX + \"hed\" and PREFIX + \"pac\". Entries are LZS packed unless --plain is\n"
    "given (sound archives must be plain). Ogg Vorbis entries get their decoded sample length.\n"
    "Names are at most 15 ASCII characters; an archive holds at most 65535 entries and 4 GB.\n"
    "Exit status 0 on success, 1 with a message otherwise.\n";

int fail(const std::string& message) {
    std::fprintf(stderr, "trk-pack: %s\n", message.c_str());
    return 1;
}

// Wrong argument counts print the whole usage text to stderr. Failures while working go through
// fail() with one message instead.
int usage_error() {
    std::fputs(kUsage, stderr);
    return 1;
}

// Takes its arguments by value because --plain is erased from the front. After that PREFIX is
// args[0] with or without the option.
int pack(std::vector<std::string> args) {
    bool lzs = true;
    if (!args.empty() && args[0] == "--plain") {
        lzs = false;
        args.erase(args.begin());
    }
    // PREFIX alone is not enough: at least one file, or --from, must follow it.
    if (args.size() < 2) return usage_error();
    trk_tools::PacBuilder builder;
    // A reference into args, valid because the list is not changed after the erase above.
    const std::string& prefix = args[0];
    // Recognised only directly after PREFIX. Anywhere later the word is taken as a file name.
    if (args[1] == "--from") {
        if (args.size() != 3) return usage_error();
        if (!builder.AddFolder(args[2], lzs)) return fail(builder.error());
    } else {
        for (std::size_t i = 1; i < args.size(); ++i)
            if (!builder.AddFile(args[i], lzs)) return fail(builder.error());
    }
    // Stops before Write(), so an archive without entries is not written.
    if (builder.items().empty()) return fail("no entries to archive");
    // Runs after every input has been added, so an input that fails ends the command before
    // Write() is called for PREFIX.
    if (!builder.Write(prefix)) return fail(builder.error());
    return 0;
}

int list(const std::vector<std::string>& args) {
    if (args.size() != 1) return usage_error();
    std::vector<trk_tools::PacListing> listings;
    std::string error;
    if (!trk_tools::list_pac(args[0], listings, error)) return fail(error);
    for (const auto& l : listings)
        std::printf("%-15s %10u %10u %10u %s\n", l.name.c_str(), l.offset, l.size, l.decoded_length,
                    l.lzs ? "lzs" : "plain");
    return 0;
}

int extract(const std::vector<std::string>& args) {
    if (args.size() != 3) return usage_error();
    std::vector<u8> data;
    std::string error;
    // The entry is fetched completely before OUT is written, so an unknown name or a failed read
    // leaves OUT untouched.
    if (!trk_tools::extract_pac_entry(args[0], args[1], data, error)) return fail(error);
    if (!trk_tools::write_file(args[2], data.data(), data.size())) return fail("cannot write " + args[2]);
    return 0;
}

// Lazy matching is the default, and --greedy selects the other mode. The list is a copy for the
// same reason as in pack(): the option is erased so that IN and OUT are args[0] and args[1].
int lzs_encode(std::vector<std::string> args) {
    auto matching = trk_tools::LzsMatching::Lazy;
    if (!args.empty() && args[0] == "--greedy") {
        matching = trk_tools::LzsMatching::Greedy;
        args.erase(args.begin());
    }
    if (args.size() != 2) return usage_error();
    std::vector<u8> data;
    if (!trk_tools::read_file(args[0], data)) return fail("cannot read " + args[0]);
    // The largest length accepted is 4294967295 bytes, the most a 32-bit size can express.
    if (data.size() > 0xFFFFFFFFull) return fail(args[0] + " is larger than 4 GB");
    std::vector<u8> packed = trk_tools::lzs_encode(data, matching);
    if (!trk_tools::write_file(args[1], packed.data(), packed.size())) return fail("cannot write " + args[1]);
    return 0;
}

int lzs_decode_file(const std::vector<std::string>& args) {
    if (args.size() != 2) return usage_error();
    std::vector<u8> stored;
    if (!trk_tools::read_file(args[0], stored)) return fail("cannot read " + args[0]);
    if (stored.size() > 0xFFFFFFFFull) return fail(args[0] + " is larger than 4 GB");
    // Checked before the size is asked for, since a file without the signature has no decoded size
    // to read.
    if (!lzs_is_packed(stored.data(), static_cast<u32>(stored.size())))
        return fail(args[0] + " does not start with \"LZS\"");
    // Kept in 64 bits so that the limit test below sees the full value. In 32 bits a size of
    // 4294967296 would wrap to 0 and pass.
    u64 size = lzs_decoded_size(stored.data(), static_cast<u32>(stored.size()));
    if (size > 0xFFFFFFFFull) return fail(args[0] + " unpacks to more than 4 GB");
    // The buffer gets exactly the decoded size, and the same number goes to the decoder as the
    // output length. The two must stay equal. The casts lose nothing after the tests above.
    std::vector<u8> data(static_cast<std::size_t>(size));
    lzs_decode(stored.data(), static_cast<u32>(stored.size()), data.data(), static_cast<u32>(size));
    if (!trk_tools::write_file(args[1], data.data(), data.size())) return fail("cannot write " + args[1]);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage_error();
    std::string command = argv[1];
    // Leaves out the program name and the command. With a command alone both ends are equal and
    // the list is empty, which each command then rejects by its own count.
    std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // "build" here, and "lzs" and "unlzs" below, are further names for commands that the usage
    // text lists under one name.
    if (command == "pack" || command == "build") return pack(args);
    if (command == "list") return list(args);
    if (command == "extract") return extract(args);
    if (command == "lzs-encode" || command == "lzs") return lzs_encode(args);
    if (command == "lzs-decode" || command == "unlzs") return lzs_decode_file(args);
    return fail("unknown command " + command + " (see trk-pack --help)");
}
