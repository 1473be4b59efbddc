// Every reader of outside data, fed deterministic mutations of a real file made by the project's
// tools: bytes flipped, cuts, counts spliced in, runs copied over other places. Each read must end
// (a watchdog aborts a read that hangs) and must neither crash nor trip a sanitizer; what a reader
// answers is its own affair, a refusal included.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../graphics/device_fixture.h"
#include "../script/script_fixture.h"
#include "core/lzs.h"
#include "core/pac_archive.h"
#include "graphics/mesh_file.h"
#include "graphics/morph_model.h"
#include "graphics/tim2_reader.h"
#include "graphics/vbuffer.h"
#include "platform/codec/wm_reader.h"
#include "platform/input/cursor_file.h"
#include "platform/movie/movie_player.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_store.h"
#include "save/load_check.h"
#include "save/save_data.h"
#include "save/save_format.h"
#include "script/poll_rest.h"
#include "script/script_memory.h"
#include "script/services.h"
#include "script/vm.h"
#include "sound/mp3_one.h"
#include "sound/ogg_one.h"
#include "sound/wave_out.h"
#include "sound/wave_stream.h"
#include "tests/support/temp_dir.h"
#include "tools/lib/asf_files.h"
#include "tools/lib/asm.h"
#include "tools/lib/cursor_writer.h"
#include "tools/lib/demo_movie.h"
#include "tools/lib/file_io.h"
#include "tools/lib/lzs.h"
#include "tools/lib/mesh_writer.h"
#include "tools/lib/pac.h"
#include "tools/lib/sound_files.h"
#include "tools/lib/tim2_writer.h"

namespace trk_test {
namespace {

using Bytes = std::vector<u8>;

// ---- mutations ----

// splitmix64: the same mutations on every machine and every run.
struct Random {
    // The whole state is one counter, so a seed alone fixes every later draw; a mutation can be
    // repeated from its seed without replaying earlier ones.
    u64 state;
    u64 next() {
        // The state moves on by an odd constant, so it visits all 2^64 values before it repeats;
        // the shifts and multiplications below only scramble the value handed out and never feed
        // back into the state.
        u64 z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1, and 0 for n = 0, so an empty range costs no division by zero. The result
    // is cut to 32 bits. The slight bias of the remainder does not matter here.
    u32 below(u64 n) { return n == 0 ? 0 : static_cast<u32>(next() % n); }
};

// Headers hold the counts and offsets: half of the places chosen lie in the first 64 bytes.
std::size_t place(Random& r, std::size_t size) {
    if (size == 0) return 0;
    // The first draw picks the branch, the second the place. In a file of 64 bytes or fewer both
    // branches cover the same range. The result is always below size, so it can index a file that
    // is not empty.
    return r.below(2) ? r.below(std::min<std::size_t>(size, 64)) : r.below(size);
}

// Works on a copy, so mutations do not pile up: the result depends on the original and the seed
// alone. The order of the draws is part of that, and adding or moving one changes what every later
// seed produces. A result may equal the original, for example when two flips hit the same bit.
Bytes mutate(const Bytes& original, u64 seed) {
    Random r{seed};
    Bytes b = original;
    // Values on both sides of the 8, 16 and 32 bit limits, signed and unsigned, where a size
    // calculation is likely to wrap or change sign. Written 2 bytes wide only the low half is
    // kept: 0x10000 becomes 0 and 0x7FFFFFFF becomes 0xFFFF.
    static const u32 counts[] = {0, 1, 2, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFFFF, 0x10000,
                                 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFEu, 0x40000000u};
    switch (r.below(5)) {
    case 0:  // bit flips
        // One to four flips. The test for an empty file is needed because place() answers 0 there,
        // which would index past the end.
        for (u32 k = 1 + r.below(4); k > 0 && !b.empty(); --k) b[place(r, b.size())] ^= u8(1u << r.below(8));
        break;
    case 1:  // bytes replaced
        for (u32 k = 1 + r.below(8); k > 0 && !b.empty(); --k) b[place(r, b.size())] = u8(r.next());
        break;
    case 2:  // cut
        // The new length runs from 0 to the full size inclusive, so the empty file and the uncut
        // file both occur, and resize never grows the vector.
        b.resize(r.below(b.size() + 1));
        break;
    case 3: {  // a count spliced in, 2 or 4 bytes wide, also the file's own size
        if (b.size() < 4) break;
        // Pulled back so that four bytes fit whichever width is drawn later: in a 10 byte file
        // place 9 becomes 6, and bytes 6 to 9 are written.
        const std::size_t at = std::min(place(r, b.size()), b.size() - 4);
        // One time in six the value is the file's size less one, the size itself or one more: 99,
        // 100 or 101 for a file of 100 bytes. These catch bounds checks that are off by one.
        u32 v = r.below(6) == 0 ? u32(b.size() + r.below(3)) - 1 : counts[r.below(std::size(counts))];
        const int width = r.below(2) ? 4 : 2;
        // Lowest byte first: 0x7FFF at width 2 is written as FF 7F.
        for (int i = 0; i < width; ++i) b[at + i] = u8(v >> (8 * i));
        break;
    }
    default: {  // a run of the file copied over another place, or inserted there
        if (b.size() < 2) break;
        const std::size_t from = r.below(b.size()), to = place(r, b.size());
        // from is below the size, so at least one byte remains; in a 10 byte file with from = 7
        // the run is 1 to 3 bytes long.
        const std::size_t length = 1 + r.below(std::min<std::size_t>(64, b.size() - from));
        // The run is taken out first: a vector may not insert a range of its own elements, and
        // overlapping places would otherwise read bytes already overwritten.
        const Bytes run(b.begin() + long(from), b.begin() + long(from + length));
        if (r.below(2)) {
            // Inserting makes the file longer and shifts all that follows, so offsets stored in
            // the file point to the wrong bytes; the overwrite below keeps the length and stops at
            // the end of the file.
            b.insert(b.begin() + long(to), run.begin(), run.end());
        } else {
            for (std::size_t i = 0; i < length && to + i < b.size(); ++i) b[to + i] = run[i];
        }
        break;
    }
    }
    return b;
}

// A read that has not ended after this long is a hang, whatever the sanitizer costs.
constexpr auto kHang = std::chrono::seconds(60);

// A second thread sleeps until the armed deadline passes, then aborts the whole process, since a
// thread stuck inside a reader cannot be stopped from outside. One mutex guards the name, the
// deadline and both flags. Each Arm replaces the deadline before it, so one watchdog serves a
// whole series of reads.
class Watchdog {
public:
    Watchdog() : m_thread([this] { watch(); }) {}
    ~Watchdog() {
        {
            // The flag is set under the lock so that the watcher cannot test it, miss the change
            // and then sleep through the notification. The join has to follow: destroying a thread
            // that is still joinable ends the program.
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    void Arm(const std::string& what) {
        std::lock_guard lock(m_mutex);
        m_what = what;
        m_deadline = std::chrono::steady_clock::now() + kHang;
        m_armed = true;
        // Wakes the watcher so that it takes up the new deadline; without this, one sleeping with
        // no time limit would never start to count.
        m_changed.notify_all();
    }
    void Disarm() {
        std::lock_guard lock(m_mutex);
        // No notification is needed: a watcher still waiting for the old deadline wakes then,
        // finds m_armed false and goes back to the wait without a limit.
        m_armed = false;
    }

private:
    void watch() {
        std::unique_lock lock(m_mutex);
        while (!m_quit) {
            // Every wake, spurious ones included, comes back to the top of the loop and looks at
            // the flags again under the lock.
            if (!m_armed) {
                m_changed.wait(lock);
                continue;
            }
            // A timeout alone proves nothing. Arm or Disarm may have taken the lock between the
            // timeout and the watcher's waking, so the flag and the current deadline are checked
            // once more before the process is ended.
            if (m_changed.wait_until(lock, m_deadline) == std::cv_status::timeout && m_armed &&
                std::chrono::steady_clock::now() >= m_deadline) {
                std::fprintf(stderr, "reader hangs on %s\n", m_what.c_str());
                std::abort();
            }
        }
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_what;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_armed = false, m_quit = false;
    // Declared last because members are built in this order: the thread starts running watch() at
    // once and needs the mutex, the condition and the flags to exist already.
    std::thread m_thread;
};

// ---- fixtures, made by the tools ----

std::string demo_source(const std::string& name) {
    std::ifstream in(std::string(TRK_DEMO_SOURCE) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Uses EXPECT because a fatal assertion cannot be used in a function that returns a value. A
// failure is only recorded here, and the test body stops on it through HasFailure before it
// mutates anything.
Bytes assembled(const std::string& name) {
    Bytes out;
    trk_tools::ScriptError error;
    EXPECT_TRUE(trk_tools::assemble_script(demo_source(name), out, error)) << name << ": "
                                                                           << trk_tools::format_script_error(error);
    return out;
}

trk_tools::RgbaImage picture(u32 w, u32 h, bool alpha) {
    trk_tools::RgbaImage p{w, h, {}};
    for (u32 y = 0; y < h; ++y) {
        for (u32 x = 0; x < w; ++x) {
            // Five shades, 0 to 200 in steps of 50: x = 1, y = 0 gives 7 % 5 * 50 = 100. At 16 by
            // 12 without alpha the picture has at most 5 * 16 = 80 colours, fewer than the 256 an
            // 8 bit index can tell apart.
            const u8 shade = u8((x * 7 + y * 13) % 5 * 50);
            p.rgba.insert(p.rgba.end(), {shade, u8(255 - shade), u8(x * 8), u8(alpha ? (x + y) % 2 * 255 : 255)});
        }
    }
    return p;
}

Bytes tim2_of(int bits) {
    Bytes out;
    std::string error;
    // Only the 32 bit picture gets the chequered alpha; the others are opaque.
    EXPECT_TRUE(trk_tools::tim2_encode(picture(16, 12, bits == 32), bits, out, error)) << error;
    return out;
}

std::vector<i16> short_signal(int channels) { return trk_tools::test_signal(2205, channels, 22050); }

// The encoder writes to a path, so the fixture goes through a folder of its own and is read back
// as bytes.
Bytes encoded_wav(const char* encoder, int channels) {
    TempDir dir;
    std::string error;
    EXPECT_TRUE(trk_tools::write_encoded_wav(dir.file("f.wav"), short_signal(channels), channels, 22050, encoder, error))
        << error;
    Bytes out;
    EXPECT_TRUE(trk_tools::read_file(dir.file("f.wav"), out));
    return out;
}

Bytes mp3_fixture() {
    TempDir dir;
    std::string error;
    EXPECT_TRUE(trk_tools::write_encoded_mp3(dir.file("f.mp3"), short_signal(2), 2, 22050, 64000, error)) << error;
    Bytes out;
    EXPECT_TRUE(trk_tools::read_file(dir.file("f.mp3"), out));
    return out;
}

Bytes wma_fixture() {
    TempDir dir;
    trk_tools::AsfContent content;
    content.samples = trk_tools::sine_samples(0.25, 440, 2, 22050);
    content.rate = 22050;
    std::string error;
    EXPECT_TRUE(trk_tools::write_asf(dir.file("f.wma"), content, error)) << error;
    Bytes out;
    EXPECT_TRUE(trk_tools::read_file(dir.file("f.wma"), out));
    return out;
}

Bytes movie_fixture() {
    TempDir dir;
    trk_tools::MovieFormat format;
    format.width = 64;
    format.height = 48;
    format.fps = 60;
    // Six frames at 60 per second last 0.1 s. read_movie gives up after 400 ms, so a longer
    // fixture would need a longer bound there.
    format.frames = 6;
    format.bit_rate = 200000;
    std::string error;
    EXPECT_TRUE(trk_tools::write_mpeg1_movie(dir.file("m.mpg"), format,
                                             [](int index, trk_tools::RgbaImage& frame) {
                                                 // Red rises by 40 a frame, up to 200 in the sixth,
                                                 // so each frame differs from the last. Green is a
                                                 // ramp from 0 to 252 across a row; the 64 in it is
                                                 // the picture width set above.
                                                 for (std::size_t i = 0; i < frame.rgba.size(); i += 4) {
                                                     frame.rgba[i] = u8(index * 40);
                                                     frame.rgba[i + 1] = u8(i / 4 % 64 * 4);
                                                 }
                                             },
                                             error))
        << error;
    Bytes out;
    EXPECT_TRUE(trk_tools::read_file(dir.file("m.mpg"), out));
    return out;
}

trk_tools::CursorPicture cursor_picture(int w, int h, u32 colour) {
    trk_tools::CursorPicture p{w, h, w / 2, h / 3, {}};
    for (int i = 0; i < w * h; ++i) p.argb.push_back(i % 5 == 0 ? 0 : colour);
    return p;
}

trk_tools::Mesh square_mesh() {
    trk_tools::Mesh m;
    m.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // Two triangles that share the diagonal from corner 0 to corner 2. The normal, uv and colour
    // lists below hold one entry for each of the four positions.
    m.indices = {0, 1, 2, 0, 2, 3};
    m.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    m.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    m.colours = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    return m;
}

Bytes model_fixture() {
    std::vector<trk_tools::ModelFrame> frames;
    for (int f = 0; f < 3; ++f) {
        const float z = float(f) * 0.5f;
        // The frames have the same triangle and differ only in depth: z is 0, 0.5 and 1.
        frames.push_back({{{0, 0, z}, {1, 0, z}, {0, 1, z}}, {0, 1, 2}, {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}, {{0, 0}, {1, 0}, {0, 1}}, {}});
    }
    return trk_tools::model_write(frames, {{7, 100, {0, 1, 2}}, {0, 50, {1, 2}}});
}

// The registry store as the install tools and the settings leave it.
Bytes registry_fixture() {
    pf::registry::Store store;
    auto& install = store.create("SOFTWARE\\NorthQuill\\Harbor", nullptr);
    for (const char* name : {"TakPrefix", "VisPrefix", "SoundPrefix", "SePrefix", "VoicePrefix"})
        install.set({name, {}, pf::REG_SZ, "C:\\Games\\Harbor\\pac\\x.", 0});
    auto& settings = store.create("SOFTWARE\\NorthQuill\\Harbor\\Config", nullptr);
    settings.set({"TextSpeed", {}, pf::REG_DWORD, {}, 42});
    // Quotes in the name, and a backslash and multi-byte characters in the value, so that
    // mutations also land in text the format has to keep apart from its own syntax.
    settings.set({"Name \"quoted\"", {}, pf::REG_SZ, "月港 \\ 物语", 0});
    const std::string text = store.serialize();
    return Bytes(text.begin(), text.end());
}

// ---- the readers ----

// What every read may use: a folder of its own and the device manager the 3-D files load into.
struct Context {
    TempDir dir;
    std::string write(const std::string& name, const Bytes& b) const {
        const std::string path = dir.file(name);
        // Names such as pac/a.hed contain a folder, which has to exist before fopen can create the
        // file.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // Opening with "wb" empties an existing file, so no tail of a longer earlier mutation is
        // left behind in the shared folder.
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f != nullptr) {
            if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
            std::fclose(f);
        }
        return path;
    }
};

// A C stream over the bytes (an empty file for no bytes).
struct MemoryFile {
    std::FILE* f;
    // fmemopen reads straight from the caller's buffer, so the bytes must outlive this object; the
    // const_cast only meets its signature, as the stream is opened for reading. It may refuse a
    // size of zero, hence the temporary file for that case.
    explicit MemoryFile(const Bytes& b) : f(b.empty() ? std::tmpfile() : fmemopen(const_cast<u8*>(b.data()), b.size(), "rb")) {}
    ~MemoryFile() {
        if (f != nullptr) std::fclose(f);
    }
};

bool read_lzs(const Bytes& b, Context&) {
    const u64 size = lzs_decoded_size(b.data(), u32(b.size()));
    // The decoded size comes from the mutated data, so the buffer is capped at 1 MiB: a claim of
    // 0xFFFFFFFF bytes allocates 1048577. The extra byte keeps the buffer from being empty when
    // the size is 0.
    Bytes out(std::min<u64>(size, 1u << 20) + 1);
    bool overflow = false;
    const u32 decoded = lzs_decode(b.data(), u32(b.size()), out.data(), u32(out.size()), &overflow);
    // Decodes again with room for only 7 bytes, so the output limit is met in nearly any stream;
    // only the first decode counts for the answer.
    lzs_decode(b.data(), u32(b.size()), out.data(), 7, &overflow);
    return lzs_is_packed(b.data(), u32(b.size())) && decoded == size;
}

// The archive of three entries, one of them LZS packed; either file of it is mutated.
const char* const kPacNames[] = {"T00001.BIN", "V10000.TM2", "SE0001.WAV"};

// Builds the whole valid archive on every call and then overwrites the part that was passed in; a
// null pointer keeps the built one. The half that is not mutated is therefore always intact,
// whatever the last read left in the folder.
void pac_write(const Context& c, const Bytes* hed, const Bytes* pac) {
    trk_tools::PacBuilder builder;
    builder.Add(kPacNames[0], assembled("scripts/t00001.txt"), true);
    builder.Add(kPacNames[1], tim2_of(8));
    builder.Add(kPacNames[2], trk_tools::make_pcm_wav(Bytes(300, 0x80), 1, 11025, 8));
    builder.Write(c.dir.file("pac/a."));
    if (hed != nullptr) c.write("pac/a.hed", *hed);
    if (pac != nullptr) c.write("pac/a.pac", *pac);
}

Bytes pac_part(const char* suffix) {
    Context c;
    pac_write(c, nullptr, nullptr);
    Bytes out;
    EXPECT_TRUE(trk_tools::read_file(c.dir.file(std::string("pac/a.") + suffix), out));
    return out;
}

bool pac_read(Context& c) {
    cPacInfo pac;
    if (!cPacReader::SetPacInfo(&pac, (c.dir.path() + "/pac/a.").c_str())) return false;
    cPacReader reader;
    Bytes buffer(64 << 10);
    bool all = true;
    // The load stands to the left of && so that every entry is read even after one has failed.
    for (const char* name : kPacNames) all = reader.LoadPacData(&pac, name, buffer.data(), u32(buffer.size())) > 0 && all;
    // Asks again by the names found in the index itself, so entries whose names were mutated are
    // reached too. The answers are ignored.
    for (u16 i = 0; i < pac.count; ++i) {
        // One byte more than a name can fill, all zero, so the copy is terminated even when the
        // entry uses its full width.
        char name[kPacNameSize + 1] = {};
        std::memcpy(name, pac.entries[i].name, kPacNameSize);
        reader.LoadPacData(&pac, name, buffer.data(), u32(buffer.size()));
    }
    cPacReader::FreePacInfo(&pac);
    return all;
}

bool read_hed(const Bytes& b, Context& c) {
    pac_write(c, &b, nullptr);
    return pac_read(c);
}

bool read_pac(const Bytes& b, Context& c) {
    pac_write(c, nullptr, &b);
    return pac_read(c);
}

// The demo's scripts served from memory, file 1 the mutated one, run for a bounded number of
// commands against recording subsystems.
std::map<u16, Bytes>& script_files() {
    // The script's file callback takes only a number, a buffer and a capacity, so the files reach
    // it through this shared map. Each user replaces the whole map before it installs the
    // callback.
    static std::map<u16, Bytes> files;
    return files;
}

u32 script_from_memory(u16 n, u8* dest, u32 capacity) {
    auto it = script_files().find(n);
    // Answers 0 for a file that is absent, empty or too large for the buffer, and copies nothing
    // in those cases.
    if (it == script_files().end() || it->second.empty() || it->second.size() > capacity) return 0;
    std::memcpy(dest, it->second.data(), it->second.size());
    return u32(it->second.size());
}

bool read_script(const Bytes& b, Context&) {
    script_files() = {{0, assembled("scripts/t00000.txt")}, {1, b}, {2, assembled("scripts/t00002.txt")}};
    if (!script_alloc()) return false;
    script_clear_reports();
    // The script state is global and outlives a read, so it is cleared here; otherwise a
    // mutation's result would depend on the one before and could not be repeated alone.
    g_script_pc = 0;
    g_script_call_depth = 0;
    g_script_status = 0;
    std::memset(g_script_regs, 0, sizeof g_script_regs);
    g_script_halted = false;
    script_set_file_reader(script_from_memory);
    // The host lives on this stack frame while six global pointers refer to it, so
    // script_reset_services has to run before the function returns.
    RecordingHost host;
    g_script_text = &host;
    g_script_scene = &host;
    g_script_sound = &host;
    g_script_input = &host;
    g_script_save = &host;
    g_script_services = &host;
    bool ran = script_load_default();
    // The script's own wait loops come round without resting: nothing here ever changes.
    for (int k = 0; ran && k < 4000; ++k) {
        poll_rest_reset();
        if (!script_execute_command()) break;
        // The host records calls; emptying the list after each command keeps it from growing over
        // the 4000 commands.
        host.calls.clear();
    }
    ran = ran && !script_is_halted();
    script_free();
    script_reset_services();
    script_set_file_reader(nullptr);
    return ran;
}

bool read_tim2(const Bytes& b, Context&) {
    cTim2Reader reader;
    return reader.CanDecode(b.data(), u32(b.size())) && reader.Decode(b.data(), u32(b.size()));
}

bool read_registry(const Bytes& b, Context&) {
    pf::registry::Store store;
    std::string error;
    if (!store.parse(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()), error)) return false;
    // Writing the accepted store out again walks every key and value that parsing let in.
    return !store.serialize().empty();
}

// A save manager over the context's folder with a slot written, as the game keeps them.
struct SaveGame {
    // The manager is handed the addresses of these arrays, so the object must stay where it is
    // after Start. They are declared before the manager and are therefore destroyed after it.
    u8 read_bits[SCRIPT_READ_BIT_BYTES] = {};
    u8 flags[SCRIPT_FLAG_BYTES] = {};
    u16 snap_vars[SCRIPT_VAR_COUNT] = {};
    u8 snap_flags[SCRIPT_FLAG_BYTES] = {};
    u16 live_vars[SCRIPT_VAR_COUNT] = {};
    u8 live_flags[SCRIPT_FLAG_BYTES] = {};
    cTRKSaveData manager;

    bool Start(const Context& c) {
        if (!std::filesystem::exists(c.dir.file("pac/vis.pac"))) {
            Bytes key(4096);
            // A fixed pattern, beginning 7, 138, 13. The slot is saved in one folder and loaded in
            // another, and Init is given this file both times, so both copies have to hold the
            // same bytes.
            for (std::size_t i = 0; i < key.size(); ++i) key[i] = u8(i * 131 + 7);
            c.write("pac/vis.pac", key);
            std::filesystem::create_directories(c.dir.file("sdata"));
        }
        manager.SetFolder(c.dir.path());
        manager.SetFlagArea1(read_bits, sizeof read_bits);
        manager.SetFlagArea2(flags, sizeof flags);
        if (!manager.Init(200, 2, 0, c.dir.file("pac/vis.pac").c_str())) return false;
        // Set 0 is what save_fixture saves from and set 1 is what read_slot loads into. The blocks
        // of both sets match in order and size, so a value saved from snap_vars comes back in
        // live_vars.
        manager.RegisterBlock(0, 0, reinterpret_cast<u8*>(snap_vars), 0, sizeof snap_vars);
        manager.RegisterBlock(0, 1, snap_flags, 0, sizeof snap_flags);
        manager.RegisterBlock(1, 0, reinterpret_cast<u8*>(live_vars), 0, sizeof live_vars);
        manager.RegisterBlock(1, 1, live_flags, 0, sizeof live_flags);
        return true;
    }
};

// The file names as the manager spells them, relative to its folder.
const char kSlotFile[] = "sdata/S00003.TRK";
const char kFlagFile[] = "ttrk.flg";

Bytes save_fixture(const char* which) {
    Context c;
    auto game = std::make_unique<SaveGame>();
    EXPECT_TRUE(game->Start(c));
    for (u32 i = 100; i < SCRIPT_VAR_COUNT; ++i) game->snap_vars[i] = u16(i * 3);
    game->snap_vars[23] = 2;  // a load enters file 2
    std::memset(game->snap_flags, 0x5A, sizeof game->snap_flags);
    // read_flag looks for 0xA5 in the first of these bytes; the two must change together.
    std::memset(game->read_bits, 0xA5, 100);
    Bytes thumbnail(SLOT_THUMB_BYTES, 0x40);
    // Slot 3 is the file that kSlotFile names, and read_slot loads the same number.
    EXPECT_TRUE(game->manager.Save(nullptr, 0, 3, "标题", "a comment", "a line", thumbnail.data()));
    EXPECT_TRUE(game->manager.WriteFlagFile());
    Bytes out;
    EXPECT_TRUE(trk_tools::read_file(c.dir.file(which), out));
    return out;
}

bool read_slot(const Bytes& b, Context& c) {
    auto game = std::make_unique<SaveGame>();
    if (!game->Start(c)) return false;
    // Written after Start but before ScanSlots, so the scan, the header copy and the load all meet
    // the mutated file.
    c.write(kSlotFile, b);
    script_files() = {{2, assembled("scripts/t00002.txt")}};
    script_set_file_reader(script_from_memory);
    // The hooks are global, so they are set back to their defaults after the load and no later
    // test sees this one.
    g_save_hooks.state_acceptable = loaded_state_acceptable;
    game->manager.ScanSlots();
    SaveSlotHeader header;
    game->manager.CopyHeader(3, header);
    char title[SAVE_TITLE_SIZE] = {};
    const bool loaded = game->manager.Load(nullptr, 1, 3, title);
    g_save_hooks = cSaveHooks{};
    script_set_file_reader(nullptr);
    // Success alone is not enough: variable 23 starts at zero in a new object, so the 2 shows that
    // the saved block really arrived.
    return loaded && game->live_vars[23] == 2;
}

bool read_flag(const Bytes& b, Context& c) {
    // The file has to be in place before Start, the only call made on the manager here. The arrays
    // of a new SaveGame are zero, so 0xA5 can only have come from the file.
    c.write(kFlagFile, b);
    auto game = std::make_unique<SaveGame>();
    return game->Start(c) && game->read_bits[0] == 0xA5;
}

bool read_wav(const Bytes& b, Context& c) {
    cWaveOut wave;
    if (!wave.Open(nullptr, c.write("s.wav", b).c_str())) return false;
    Bytes out(4096);
    u32 total = 0;
    // got starts at 1 only to enter the loop; each round reads and then adds what it got, and a
    // read of 0 bytes ends it.
    for (u32 got = 1; got != 0; total += got) wave.Read(u32(out.size()), out.data(), &got);
    return total > 0 && total == wave.GetDataSize();
}

// The WAV stream's chunk reader, through the data twice as a looping stream reads it.
bool read_wave_stream(const Bytes& b, Context& c) {
    cWaveRead wave;
    if (pf::FAILED(wave.Open(c.write("s.wav", b).c_str()))) return false;
    Bytes out(4096);
    u32 total = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (u32 got = 1; got != 0; total += got) {
            if (pf::FAILED(wave.Read(u32(out.size()), out.data(), &got))) return false;
        }
        // Reset also follows the second pass, so rewinding is tried twice, and total sums both
        // passes.
        if (pf::FAILED(wave.Reset())) return false;
    }
    return total > 0;
}

bool read_mp3(const Bytes& b, Context& c) {
    std::string name = c.write("s.mp3", b);
    cDSoundMP3One mp3;
    std::vector<u8> pcm;
    pf::WAVEFORMATEX format{};
    return mp3.Convert(nullptr, name.data(), pcm, &format) && !pcm.empty();
}

bool read_ogg(const Bytes& b, Context& c) {
    cDSoundOggOne ogg;
    std::string name = c.write("v.ogg", b);
    if (!ogg.Open(nullptr, name.data())) return false;
    Bytes out(4096);
    i32 got = 0, total = 0;
    while ((got = ogg.Decode(out.data(), i32(out.size()))) > 0) total += got;
    ogg.Close();
    // The loop ends on 0 or on a negative answer; only 0 after some output counts as a proper end.
    return got == 0 && total > 0;
}

// Takes every status and sample; tells the reader all is consumed, so it never waits on pacing.
class DrainSink final : public pf::IWMReaderCallback {
public:
    pf::HRESULT OnStatus(pf::WMT_STATUS status, pf::HRESULT result) override {
        std::lock_guard lock(m_mutex);
        // The two lists grow together under one lock, so the same index gives a status and its
        // result.
        m_statuses.push_back(status);
        m_results.push_back(result);
        m_changed.notify_all();
        return pf::S_OK;
    }
    pf::HRESULT OnSample(pf::DWORD, pf::QWORD, pf::QWORD, pf::DWORD, const pf::BYTE*, pf::DWORD) override {
        return pf::S_OK;
    }
    bool ConsumedBytes(pf::QWORD* bytes) override {
        *bytes = ~pf::QWORD(0) >> 1;
        return true;
    }
    // Waits for one of the statuses, counting those from number `from` on; false when none came
    // within the bound.
    bool WaitFor(std::size_t from, std::initializer_list<pf::WMT_STATUS> wanted, pf::HRESULT* result) {
        // The lock is held while the list is searched and is released only inside the wait, so a
        // status that came before this call is found and one that comes during the search is not
        // lost.
        std::unique_lock lock(m_mutex);
        for (;;) {
            for (std::size_t i = from; i < m_statuses.size(); ++i) {
                for (pf::WMT_STATUS w : wanted) {
                    if (m_statuses[i] == w) {
                        *result = m_results[i];
                        return true;
                    }
                }
            }
            // The 20 seconds start again after each wake, so they bound the silence between
            // statuses and not the whole wait. They lie below the watchdog's 60, which lets a
            // silent reader end as a refusal.
            if (m_changed.wait_for(lock, std::chrono::seconds(20)) == std::cv_status::timeout) return false;
        }
    }
    std::size_t Count() {
        std::lock_guard lock(m_mutex);
        return m_statuses.size();
    }
    // The statuses so far, checked from the start.
    bool Saw(pf::WMT_STATUS status) {
        std::lock_guard lock(m_mutex);
        return std::find(m_statuses.begin(), m_statuses.end(), status) != m_statuses.end();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<pf::WMT_STATUS> m_statuses;
    std::vector<pf::HRESULT> m_results;
};

bool read_wma(const Bytes& b, Context& c) {
    const std::string path = c.write("m.wma", b);
    DrainSink sink;
    pf::IWMReader* reader = nullptr;
    if (pf::WMCreateReader(nullptr, pf::WMT_RIGHT_PLAYBACK, &reader) != pf::S_OK) return false;
    pf::HRESULT result = 0;
    bool ended = false;
    // Open only starts the work; whether the file was taken comes later, as the result sent with
    // the OPENED status.
    if (reader->Open(path.c_str(), &sink, nullptr) == pf::S_OK && sink.WaitFor(0, {pf::WMT_OPENED}, &result) &&
        pf::SUCCEEDED(result)) {
        pf::DWORD outputs = 0;
        reader->GetOutputCount(&outputs);
        for (pf::DWORD i = 0; i < outputs; ++i) {
            pf::WM_MEDIA_TYPE type{};
            reader->GetOutputType(i, &type);
        }
        // Counted before Start so that the wait below considers only statuses sent from then on.
        const std::size_t from = sink.Count();
        if (reader->Start(0, 0, 1.0f, nullptr) == pf::S_OK) ended = sink.WaitFor(from, {pf::WMT_EOF, pf::WMT_ERROR}, &result);
        reader->Stop();
    }
    // Reached on every path once a reader exists. The sink is a local object the reader calls back
    // into, so the reader is closed and released before the function returns.
    reader->Close();
    reader->Release();
    return ended && !sink.Saw(pf::WMT_ERROR);
}

bool read_movie(const Bytes& b, Context& c) {
    const std::string path = c.write("m.mpg", b);
    pf::movie::Player player;
    if (!player.Play(path.c_str(), nullptr, {})) return false;
    // The fixture lasts 0.1 s; a mutated length is not waited for.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    while (!player.IsFinished() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Asked before Stop, so that stopping the player cannot change the answer.
    const bool finished = player.IsFinished();
    player.Stop();
    return finished;
}

bool read_cursor(const Bytes& b, Context&) {
    pf::CursorData data;
    return pf::parse_cursor_file(b.data(), b.size(), &data);
}

bool read_mesh(const Bytes& b, Context&) {
    MemoryFile file(b);
    cMeshFile mesh;
    if (file.f == nullptr || !mesh.Load(file.f, 0)) return false;
    // Drawing follows the counts and indices that loading accepted, so a bad value that got
    // through is used here.
    mesh.Draw();
    return true;
}

bool read_model(const Bytes& b, Context&) {
    MemoryFile file(b);
    cMorphModel model;
    if (file.f == nullptr || !model.Load(file.f)) return false;
    cMorphPlayer player;
    if (!player.Attach(&model)) return false;
    // The bound is inclusive, so one value more than the animation count is tried.
    for (i32 track = 0; track <= model.GetAnimationCount(); ++track) {
        player.SetAnimation(track);
        player.Update();
    }
    // The player is attached to the model, so it is released while the model still exists.
    player.Release();
    return true;
}

struct ReaderCase {
    const char* name;
    // A function and not the bytes, so a fixture is made only when its own test runs.
    std::function<Bytes()> fixture;
    bool (*read)(const Bytes&, Context&);  // true: the file was taken
    int mutations;
};

// The name serves as test name, seed and message. It must be unique and made of letters and
// digits, as GoogleTest requires of generated names, and renaming an entry gives it a different
// set of mutations.
const ReaderCase kReaders[] = {
    {"HedIndex", [] { return pac_part("hed"); }, read_hed, 300},
    {"PacData", [] { return pac_part("pac"); }, read_pac, 300},
    {"Lzs", [] { return trk_tools::lzs_encode(assembled("scripts/t00001.txt")); }, read_lzs, 400},
    {"Script", [] { return assembled("scripts/t00001.txt"); }, read_script, 300},
    {"Tim2Indexed", [] { return tim2_of(8); }, read_tim2, 300},
    {"Tim2Colour", [] { return tim2_of(32); }, read_tim2, 300},
    {"Registry", registry_fixture, read_registry, 300},
    {"SaveSlot", [] { return save_fixture(kSlotFile); }, read_slot, 300},
    {"FlagFile", [] { return save_fixture(kFlagFile); }, read_flag, 300},
    {"WavPcm", [] { return trk_tools::make_pcm_wav(trk_tools::pcm16_bytes(short_signal(2)), 2, 22050, 16); }, read_wav,
     300},
    {"WavImaAdpcm", [] { return encoded_wav("adpcm_ima_wav", 1); }, read_wav, 300},
    {"WavMsAdpcm", [] { return encoded_wav("adpcm_ms", 2); }, read_wav, 200},
    {"WavStreamPcm", [] { return trk_tools::make_pcm_wav(trk_tools::pcm16_bytes(short_signal(2)), 2, 22050, 16); },
     read_wave_stream, 200},
    {"WavStreamImaAdpcm", [] { return encoded_wav("adpcm_ima_wav", 2); }, read_wave_stream, 200},
    {"Mp3", mp3_fixture, read_mp3, 300},
    {"OggVorbis", [] { return trk_tools::encode_ogg_vorbis(short_signal(1), 1, 22050); }, read_ogg, 300},
    {"Wma", wma_fixture, read_wma, 200},
    {"Movie", movie_fixture, read_movie, 200},
    {"CursorStatic", [] { return trk_tools::cur_write(cursor_picture(32, 32, 0xFF20A040u)); }, read_cursor, 300},
    {"CursorAnimated",
     [] {
         return trk_tools::ani_write({cursor_picture(16, 16, 0xFFFF0000u), cursor_picture(16, 16, 0x800000FFu)},
                                     {0, 1, 1}, {6, 3, 12});
     },
     read_cursor, 300},
    {"Mesh", [] { return trk_tools::mesh_write(square_mesh()); }, read_mesh, 300},
    {"Model", model_fixture, read_model, 300},
};

// FNV-1a of the name, shifted clear of the mutation numbers.
u64 name_seed(const char* name) {
    u64 h = 0xCBF29CE484222325ull;
    for (; *name != 0; ++name) h = (h ^ u8(*name)) * 0x100000001B3ull;
    // The low 16 bits become zero, so a mutation number below 65536 can be added without touching
    // the bits that come from the name; the largest count in the table is 400.
    return h << 16;
}

// GoogleTest finds this by its name and the argument's namespace; without it a failing case would
// be printed as the raw bytes of the struct.
void PrintTo(const ReaderCase& reader, std::ostream* out) { *out << reader.name; }

class ReaderMutation : public DeviceTest, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(ReaderMutation, EveryMutationEndsCleanly) {
    const ReaderCase& reader = GetParam();
    // The mesh and model readers load into the graphics device, so it has to be ready before the
    // first read.
    create_ready();
    Context context;
    const Bytes original = reader.fixture();
    ASSERT_FALSE(original.empty());
    // Catches the EXPECT failures inside the fixture helpers, which do not stop the test
    // themselves.
    ASSERT_FALSE(HasFailure());
    Watchdog watchdog;
    // The unmutated fixture first: a reader that refuses its own tools' file tests nothing.
    watchdog.Arm(std::string(reader.name) + " fixture");
    ASSERT_TRUE(reader.read(original, context)) << "the reader refuses the unmutated file";
    const bool verbose = std::getenv("TRK_MUTATION_VERBOSE") != nullptr;
    for (int k = 0; k < reader.mutations && !HasFatalFailure(); ++k) {
        const std::string what = std::string(reader.name) + " mutation " + std::to_string(k);
        // Printed before the read, so that after a crash the last line names the mutation that
        // caused it.
        if (verbose) std::fprintf(stderr, "%s\n", what.c_str());
        watchdog.Arm(what);
        // The answer is dropped on purpose. The seed is made of the name and k alone, so a
        // reported number leads back to the same bytes.
        reader.read(mutate(original, name_seed(reader.name) + u64(k)), context);
    }
    watchdog.Disarm();
}

INSTANTIATE_TEST_SUITE_P(Readers, ReaderMutation, ::testing::ValuesIn(kReaders),
                         [](const ::testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trk_test
