#pragma once
// The demo game builder: the sources of a game folder (the project's demo/) made into a folder
// the program runs on.
//
// Sources, every file optional unless said:
//   scripts/tNNNNN.txt    script NNNNN in the assembler's syntax (tools/lib/asm.h)
//   pictures/vNNNNN.txt   picture NNNNN as a paint recipe (tools/lib/demo_paint.h)
//   sounds.txt            one sound a line: ARCHIVE NUMBER HZ MS, ARCHIVE se, snd or voice
//                         (a tone of HZ for MS milliseconds; HZ 0 is silence)
//   movie/mNNNNN.txt      movie NNNNN: a line "movie W H FPS FRAMES", then a paint recipe in which
//                         a number written A~B runs from A in the first frame to B in the last
//
// The game folder gets pac/tak, vis, se, snd and voice (.hed and .pac), scripts and pictures LZS
// packed (the engine unpacks them on load; the sound readers take entries as stored), and
// movie/mNNNNN.mpg (MPEG-1). Each archive needs at least one entry: the engine refuses an empty
// index. The pictures are also written as PNG files into the work folder.
#include <string>
#include <vector>

namespace trk_tools {

struct DemoBuildOptions {
    std::string source;  // the demo sources
    std::string game;    // the game folder to make (created when missing)
    std::string work;    // intermediate files (the PNG pictures); created when missing
    bool lzs = true;     // pack scripts and pictures
};

struct DemoBuildReport {
    std::vector<std::string> lines;  // one line per file made
};

// False with a message naming the source file (and line) in `error`.
bool build_demo(const DemoBuildOptions& options, DemoBuildReport& report, std::string& error);

// The frame `index` of `frames` of a movie recipe: every A~B number replaced by its value.
std::string movie_frame_recipe(const std::string& recipe, int index, int frames);

}  // namespace trk_tools
