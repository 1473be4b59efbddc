/*
 * Builds a game folder from a folder of text recipes. Scripts, pictures and sounds are turned into
 * file data, partly by way of files in the work folder, and gathered in one PacBuilder per
 * archive, while movies are encoded straight into the game folder. The archives are written last,
 * when their entries are complete. The steps share the report and the error text, and the first
 * failure stops the build.
 */
#include "tools/lib/demo_build.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

#include "core/resource_names.h"
#include "tools/lib/asm.h"
#include "tools/lib/asf_files.h"
#include "tools/lib/demo_movie.h"
#include "tools/lib/demo_paint.h"
#include "tools/lib/demo_sound.h"
#include "tools/lib/file_io.h"
#include "tools/lib/pac.h"
#include "tools/lib/png_io.h"
#include "tools/lib/sound_files.h"

namespace trk_tools {

namespace {

namespace stdfs = std::filesystem;

// Resource data types of the engine's naming table.
constexpr int kTypeScript = 1;
constexpr int kTypePicture = 2;
constexpr int kTypeMusicWav = 3;
// Goes into the same archive as kTypeMusicWav; the type passed to make_pac_entry_name is what
// differs.
constexpr int kTypeMusicWma = 4;
constexpr int kTypeSoundEffect = 5;
constexpr int kTypeVoice = 6;

struct Source {
    int number;
    stdfs::path path;
};

// The files of `folder` named PREFIX + five or more digits + ".txt", in number order.
std::vector<Source> numbered_sources(const stdfs::path& folder, char prefix) {
    std::vector<Source> found;
    std::error_code ec;
    // An absent folder gives an empty list, not an error. For movies that simply means none, but
    // without scripts or pictures WriteArchives later fails on an empty archive.
    if (!stdfs::is_directory(folder, ec)) return found;
    for (const auto& entry : stdfs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        // Ten characters are the shortest name: the prefix, five digits and ".txt". Testing the
        // length first also makes name[0] valid.
        if (name.size() < 10 || name[0] != prefix || entry.path().extension() != ".txt") continue;
        // "t00012.txt" has 10 characters, so this takes 5 from position 1 and gives "00012".
        const std::string digits = name.substr(1, name.size() - 5);
        // The limit of six digits keeps std::stoi within the range of int.
        if (digits.size() > 6 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        found.push_back({std::stoi(digits), entry.path()});
    }
    // Directory iteration has no fixed order; sorting makes the order of archive entries and
    // report lines repeatable.
    std::sort(found.begin(), found.end(), [](const Source& a, const Source& b) { return a.number < b.number; });
    return found;
}

// The bytes are taken over unchanged, so CRLF line ends reach the parsers as they are.
bool read_text(const stdfs::path& path, std::string& out) {
    std::vector<unsigned char> bytes;
    if (!read_file(path.string(), bytes)) return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
}

// Keeps references to the options, report and error, so all three must outlive it.
class Builder {
public:
    Builder(const DemoBuildOptions& options, DemoBuildReport& report, std::string& error)
        : m_options(options), m_source(options.source), m_game(options.game), m_report(report), m_error(error) {}

    bool Run() {
        std::error_code ec;
        if (!stdfs::is_directory(m_source, ec)) return Fail(m_options.source + " is not a folder");
        stdfs::create_directories(m_game, ec);
        // The result of creating the folder is judged by this test and not by ec, so a folder that
        // already exists is accepted as well.
        if (!stdfs::is_directory(m_game, ec)) return Fail("cannot create " + m_options.game);
        stdfs::create_directories(m_options.work, ec);
        if (!stdfs::is_directory(m_options.work, ec)) return Fail("cannot create " + m_options.work);
        // The chain stops at the first step that fails. WriteArchives has to come last because it
        // writes what Scripts, Pictures and Sounds have added.
        return Scripts() && Pictures() && Sounds() && Movies() && WriteArchives();
    }

private:
    bool Fail(const std::string& message) {
        m_error = message;
        return false;
    }

    // Works on the path text alone and gives forward slashes on Windows too, so messages and
    // report lines look the same on each platform.
    std::string Relative(const stdfs::path& path) const { return path.lexically_relative(m_source).generic_string(); }

    // The builder for an archive comes into being on its first use here. An entry is stored with
    // lzs only when both the caller and the options ask for it.
    bool Add(const char* archive, const std::string& name, const std::vector<u8>& data, bool lzs) {
        PacBuilder& pac = m_archives[archive];
        if (!pac.Add(name, data, lzs && m_options.lzs)) return Fail(std::string(archive) + ": " + pac.error());
        return true;
    }

    bool Scripts() {
        for (const Source& s : numbered_sources(m_source / "scripts", 't')) {
            std::string text;
            if (!read_text(s.path, text)) return Fail(Relative(s.path) + ": cannot read the file");
            std::vector<u8> bytes;
            ScriptError error;
            if (!assemble_script(text, bytes, error)) return Fail(Relative(s.path) + ": " + format_script_error(error));
            if (!Add("tak", make_pac_entry_name(kTypeScript, s.number), bytes, true)) return false;
            m_report.lines.push_back(Relative(s.path) + " -> " + make_pac_entry_name(kTypeScript, s.number) + " (" +
                                     std::to_string(bytes.size()) + " bytes)");
        }
        return true;
    }

    // Each recipe is painted, saved as a PNG in the work folder, read back and encoded for the
    // "vis" archive. The PNG files stay in the work folder after the build.
    bool Pictures() {
        for (const Source& s : numbered_sources(m_source / "pictures", 'v')) {
            std::string text;
            if (!read_text(s.path, text)) return Fail(Relative(s.path) + ": cannot read the file");
            PaintResult painted;
            std::string error;
            if (!paint_recipe(text, painted, error)) return Fail(Relative(s.path) + ": " + error);
            char png_name[32];
            std::snprintf(png_name, sizeof png_name, "v%05d.png", s.number);
            const std::string png_path = (stdfs::path(m_options.work) / png_name).string();
            // The picture goes through its PNG file, so what is packed is what the PNG shows.
            RgbaImage picture;
            if (!write_png(png_path, painted.image, error) || !read_png(png_path, picture, error))
                return Fail(Relative(s.path) + ": " + error);
            std::vector<std::uint8_t> tim2;
            // The bit depth comes from the painted recipe, since the image read back from the PNG
            // is plain RGBA.
            if (!tim2_encode(picture, painted.bits, tim2, error)) return Fail(Relative(s.path) + ": " + error);
            if (!Add("vis", make_pac_entry_name(kTypePicture, s.number), tim2, true)) return false;
            m_report.lines.push_back(Relative(s.path) + " -> " + make_pac_entry_name(kTypePicture, s.number) + " (" +
                                     std::to_string(picture.width) + " x " + std::to_string(picture.height) + ", " +
                                     std::to_string(painted.bits) + " bits)");
        }
        return true;
    }

    // Takes one sound from each line of sounds.txt: archive, number, pitch, length and an optional
    // form. The archive and form together choose the encoder, and a pair that does not fit ends in
    // the last branch as an error.
    bool Sounds() {
        const stdfs::path path = m_source / "sounds.txt";
        std::error_code ec;
        // A missing list is no error at this point, but the three sound archives then stay empty
        // and WriteArchives fails.
        if (!stdfs::exists(path, ec)) return true;
        std::string text;
        if (!read_text(path, text)) return Fail("sounds.txt: cannot read the file");
        std::istringstream lines(text);
        std::string line;
        // Blank and comment lines are counted too, so n matches the line number an editor shows.
        for (int n = 1; std::getline(lines, line); ++n) {
            if (std::size_t semi = line.find(';'); semi != std::string::npos) line.erase(semi);
            std::istringstream words(line);
            std::string archive, form = "pcm", extra;
            long number = -1, hz = -1, ms = -1;
            if (!(words >> archive)) continue;
            const std::string where = "sounds.txt: line " + std::to_string(n) + ": ";
            const bool read = static_cast<bool>(words >> number >> hz >> ms);
            // The form is looked for only after all three numbers were read; without one "pcm"
            // stays, so "se 3 440 200" is a PCM sound. A further word lands in extra and is
            // refused below.
            if (std::string given; read && words >> given) form = given;
            if (!read || (words >> extra))
                return Fail(where + "expected ARCHIVE NUMBER HZ MS [pcm|adpcm|ogg|wma]");
            // These limits also make the casts from long to int below lossless.
            if (number < 0 || number > 99999 || hz < 0 || hz > 20000 || ms < 1 || ms > 60000)
                return Fail(where + "number 0..99999, HZ 0..20000, MS 1..60000");
            // 0 marks an archive name that is not one of the three.
            int type = archive == "se" ? kTypeSoundEffect : archive == "snd" ? kTypeMusicWav : archive == "voice" ? kTypeVoice : 0;
            if (type == 0) return Fail(where + "the archive is se, snd or voice, not " + archive);
            std::vector<u8> data;
            std::string error;
            if (form == "pcm") {
                data = make_tone_wav(int(hz), int(ms));
            } else if (form == "adpcm" && archive != "voice") {
                // This encoder writes to a file, so the sound takes a detour through the work
                // folder. One name serves all lines because the data is read back at once.
                const std::string wav = (stdfs::path(m_options.work) / "sound.wav").string();
                if (!write_encoded_wav(wav, tone_samples(int(hz), int(ms)), 1, 22050, "adpcm_ima_wav", error) ||
                    !read_file(wav, data))
                    return Fail(where + "IMA ADPCM: " + error);
            } else if (form == "ogg" && archive == "voice") {
                data = encode_ogg_vorbis(voice_samples(int(hz), int(ms)), 1, 22050);
                if (data.empty()) return Fail(where + "the Ogg Vorbis encoder refused the voice");
            } else if (form == "wma" && archive == "snd") {
                // Must be changed before the entry name is made below, or the sound would be named
                // as WAV music.
                type = kTypeMusicWma;
                AsfContent content;
                // AsfContent defaults to 2 channels at 44100, so the tune is made at that rate and
                // its samples are doubled; mono samples would not fit those defaults.
                content.samples = stereo(tune_samples(int(hz), int(ms), 44100));
                const std::string wma = (stdfs::path(m_options.work) / "music.wma").string();
                if (!write_asf(wma, content, error) || !read_file(wma, data)) return Fail(where + "WMA: " + error);
            } else {
                return Fail(where + "the form is pcm or adpcm (se, snd), ogg (voice) or wma (snd), not " + form);
            }
            std::string name = make_pac_entry_name(type, static_cast<int>(number));
            // A voice in Ogg Vorbis is found under its WAV name with OGG in place of WAV.
            if (form == "ogg") name.replace(name.size() - 3, 3, "OGG");
            // Sounds pass false, so they are stored without lzs whatever the options say.
            if (!Add(archive.c_str(), name, data, false)) return false;
            m_report.lines.push_back("sounds.txt -> " + archive + " " + name + " (" + form + ")");
        }
        return true;
    }

    // Repeats each sample for left and right: {1, 2} becomes {1, 1, 2, 2}.
    static std::vector<i16> stereo(const std::vector<i16>& mono) {
        std::vector<i16> out;
        out.reserve(mono.size() * 2);
        for (i16 v : mono) out.insert(out.end(), {v, v});
        return out;
    }

    // The first line of a source gives size, rate and frame count; the rest is a recipe that
    // movie_frame_recipe adapts to each frame. The result is a file of its own in the movie folder
    // and does not pass through the archives.
    bool Movies() {
        for (const Source& s : numbered_sources(m_source / "movie", 'm')) {
            std::string text;
            if (!read_text(s.path, text)) return Fail(Relative(s.path) + ": cannot read the file");
            std::istringstream first(text.substr(0, text.find('\n')));
            std::string word;
            MovieFormat format;
            if (!(first >> word >> format.width >> format.height >> format.fps >> format.frames) || word != "movie")
                return Fail(Relative(s.path) + ": line 1: expected movie W H FPS FRAMES");
            if (format.frames < 1 || format.frames > 3000) return Fail(Relative(s.path) + ": line 1: 1 to 3000 frames");
            // Without the movie line the painter's line numbers are one lower than in the file,
            // which the message below points out. A file of one line gives an empty recipe.
            const std::string recipe = text.find('\n') == std::string::npos ? "" : text.substr(text.find('\n') + 1);
            // Check the recipe once before the encoder starts, so its errors name the line.
            std::string error;
            {
                PaintResult probe;
                // Paints only frame 0. A later frame can still fail inside draw, since its numbers
                // differ.
                if (!paint_recipe(movie_frame_recipe(recipe, 0, format.frames), probe, error))
                    return Fail(Relative(s.path) + ": " + error + " (counted after the movie line)");
                // The format sets the encoder's size, so a recipe of another size is refused
                // before any frame is handed over.
                if (probe.image.width != std::uint32_t(format.width) || probe.image.height != std::uint32_t(format.height))
                    return Fail(Relative(s.path) + ": the recipe's size differs from the movie's");
            }
            stdfs::path folder = m_game / "movie";
            std::error_code ec;
            stdfs::create_directories(folder, ec);
            char name[32];
            std::snprintf(name, sizeof name, "m%05d.mpg", s.number);
            // draw returns nothing, so it records a failure here. Once false the flag stays false:
            // later frames are left as they came, and the test after the encoder turns the flag
            // into an error.
            bool painted = true;
            auto draw = [&](int index, RgbaImage& frame) {
                PaintResult result;
                std::string paint_error;
                painted = painted && paint_recipe(movie_frame_recipe(recipe, index, format.frames), result, paint_error);
                if (painted) frame = flatten_on_black(result.image);
            };
            // painted is read after the encoder has returned, as || works from left to right. It
            // also chooses the message, because error says nothing about a failure inside draw.
            if (!write_mpeg1_movie((folder / name).string(), format, draw, error) || !painted)
                return Fail(Relative(s.path) + ": " + (painted ? error : "a frame could not be painted"));
            m_report.lines.push_back(Relative(s.path) + " -> movie/" + name + " (" + std::to_string(format.frames) +
                                     " frames)");
        }
        return true;
    }

    static RgbaImage flatten_on_black(const RgbaImage& image) {
        RgbaImage out = image;
        // The bound i + 3 keeps the loop to whole pixels.
        for (std::size_t i = 0; i + 3 < out.rgba.size(); i += 4) {
            unsigned a = out.rgba[i + 3];
            // Blends over black with rounding: 200 at alpha 128 gives (25600 + 127) / 255 = 100,
            // and alpha 255 leaves the value unchanged.
            for (int k = 0; k < 3; ++k) out.rgba[i + k] = static_cast<std::uint8_t>((out.rgba[i + k] * a + 127) / 255);
            out.rgba[i + 3] = 255;
        }
        return out;
    }

    // Goes through a fixed list of names, so an archive that received nothing is still visited:
    // the lookup creates an empty builder, and the check below reports it.
    bool WriteArchives() {
        for (const char* archive : {"tak", "vis", "se", "snd", "voice"}) {
            PacBuilder& pac = m_archives[archive];
            if (pac.items().empty())
                return Fail(std::string("the archive ") + archive + " has no entries; the engine cannot open an empty archive");
            const std::string prefix = (m_game / "pac" / archive).string() + ".";
            if (!pac.Write(prefix)) return Fail(std::string(archive) + ": " + pac.error());
            m_report.lines.push_back("pac/" + std::string(archive) + ".hed, .pac: " + std::to_string(pac.items().size()) +
                                     " entries");
        }
        return true;
    }

    const DemoBuildOptions& m_options;
    stdfs::path m_source;
    stdfs::path m_game;
    DemoBuildReport& m_report;
    std::string& m_error;
    // Keyed by archive name and filled through Add; WriteArchives reads it once all entries are
    // in.
    std::map<std::string, PacBuilder> m_archives;
};

}  // namespace

// Replaces each word of the form a~b, with numbers on both sides, by the value for this frame and
// copies the rest, blanks and line breaks included, so line numbers stay the same. With 5 frames,
// index 1 gives t = 0.25, and "0~100" becomes "25.000".
std::string movie_frame_recipe(const std::string& recipe, int index, int frames) {
    // The last frame reaches t = 1 exactly. A single frame takes the start value, which also
    // avoids dividing by zero.
    const double t = frames > 1 ? double(index) / (frames - 1) : 0.0;
    std::string out;
    std::size_t i = 0;
    while (i < recipe.size()) {
        std::size_t end = recipe.find_first_of(" \t\r\n", i);
        if (end == std::string::npos) end = recipe.size();
        std::string word = recipe.substr(i, end - i);
        std::size_t tilde = word.find('~');
        // Both sides of the tilde must hold text; "~5" and "5~" are left as they are.
        if (tilde != std::string::npos && tilde > 0 && tilde + 1 < word.size()) {
            char* stop_a = nullptr;
            char* stop_b = nullptr;
            const std::string a_text = word.substr(0, tilde), b_text = word.substr(tilde + 1);
            double a = std::strtod(a_text.c_str(), &stop_a), b = std::strtod(b_text.c_str(), &stop_b);
            // Each side must be a number to its last character, so a word such as "x~5" is copied
            // unchanged.
            if (*stop_a == '\0' && *stop_b == '\0') {
                char value[64];
                std::snprintf(value, sizeof value, "%.3f", a + (b - a) * t);
                word = value;
            }
        }
        out += word;
        std::size_t next = recipe.find_first_not_of(" \t\r\n", end);
        if (next == std::string::npos) next = recipe.size();
        // A recipe that begins with blanks gives an empty first word; copying the blanks here
        // moves i on, so the loop still ends.
        out += recipe.substr(end, next - end);
        i = next;
    }
    return out;
}

// Clears the report first, so it lists this run only. After a failure it still holds the lines of
// what was finished before.
bool build_demo(const DemoBuildOptions& options, DemoBuildReport& report, std::string& error) {
    report = DemoBuildReport{};
    return Builder(options, report, error).Run();
}

}  // namespace trk_tools
