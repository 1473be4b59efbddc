/*
 * Keeps script files in a static map and puts the engine into a known state around each test.
 * AddFile assembles source into the map, the reader installed by SetUp copies bytes out when the
 * engine asks for a file, and Run steps the commands. The maps are function statics because the
 * reader is a free function with no fixture to reach, so SetUp has to empty them.
 */
#include "script_fixture.h"

#include <cstring>
#include <regex>


namespace trk_test {
namespace {

u32 read_from_memory(u16 n, u8* dest, u32 capacity) {
    // Counted before the lookup, so a failed read counts too.
    ScriptTest::reads()[n] += 1;
    auto it = ScriptTest::files().find(n);
    if (it == ScriptTest::files().end() || it->second.size() > capacity || it->second.empty()) return 0;
    std::memcpy(dest, it->second.data(), it->second.size());
    return static_cast<u32>(it->second.size());
}

}  // namespace

std::map<u16, std::vector<u8>>& ScriptTest::files() {
    static std::map<u16, std::vector<u8>> f;
    return f;
}

std::map<u16, int>& ScriptTest::reads() {
    static std::map<u16, int> r;
    return r;
}

std::map<std::pair<u16, std::string>, u16>& ScriptTest::labels() {
    static std::map<std::pair<u16, std::string>, u16> l;
    return l;
}

void ScriptTest::SetUp() {
    files().clear();
    reads().clear();
    labels().clear();
    ASSERT_TRUE(script_alloc());
    script_clear_reports();
    g_script_pc = 0;
    g_script_call_depth = 0;
    g_script_status = 0;
    std::memset(g_script_regs, 0, sizeof g_script_regs);
    g_script_halted = false;
    script_set_file_reader(read_from_memory);
    // The hook holds `this`, so TearDown must remove it before the fixture goes away.
    pf::set_message_box_hook([this](const pf::MessageBoxCall& call) {
        boxes.push_back(call.text);
        return pf::IDOK;
    });
    g_script_text = &host;
    g_script_scene = &host;
    g_script_sound = &host;
    g_script_input = &host;
    g_script_save = &host;
    g_script_services = &host;
}

void ScriptTest::TearDown() {
    script_free();
    script_reset_services();
    script_set_file_reader(nullptr);
    pf::set_message_box_hook(nullptr);
}

void ScriptTest::AddFile(u16 n, const std::string& source) {
    std::vector<u8> bytes;
    trk_tools::ScriptError error;
    // A failed ASSERT leaves only AddFile; the calling test goes on.
    ASSERT_TRUE(trk_tools::assemble_script(source, bytes, error)) << trk_tools::format_script_error(error);
    files()[n] = bytes;
    // Label offsets: the disassembly names every referenced start; take the source's labels by
    // assembling a probe that stores each label's address.
    std::regex label_def(R"(^\s*([A-Za-z_][A-Za-z0-9_]*):)");
    std::smatch m;
    std::string probe_tail;
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= source.size()) {
        std::size_t end = source.find('\n', start);
        std::string line = source.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (std::regex_search(line, m, label_def)) names.push_back(m[1]);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    for (const std::string& name : names) probe_tail += "    .word " + name + "\n";
    std::vector<u8> probe;
    ASSERT_TRUE(trk_tools::assemble_script(source + "\n" + probe_tail, probe, error))
        << trk_tools::format_script_error(error);
    for (std::size_t k = 0; k < names.size(); ++k) {
        // The probe's words follow the unchanged source, so label k sits 2k bytes past its end,
        // low byte first: for a 10-byte file the second label is read from bytes 12 and 13.
        std::size_t at = bytes.size() + 2 * k;
        labels()[{n, names[k]}] = static_cast<u16>(probe[at] | (probe[at + 1] << 8));
    }
}

void ScriptTest::Run(int n) {
    for (int k = 0; k < n; ++k) {
        if (!script_execute_command()) return;
    }
}

}  // namespace trk_test
