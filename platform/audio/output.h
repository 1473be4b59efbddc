#pragma once
// Where the mix goes: the sound card through SDL2, a null output that consumes at the real rate,
// a manual output that the caller renders, or a capture that keeps the mix in memory.
//
// The kind is chosen by set_output_kind, else by the environment variable TRK_AUDIO_OUTPUT
// ("sdl", "null", "manual" or "capture"), else SDL. When SDL has no usable device the output
// falls back to null: the program plays silently instead of failing.
#include <memory>
#include <vector>

#include "platform/audio/mixer.h"

namespace pf::audio {

enum class OutputKind { Sdl, Null, Manual, Capture };

class Output {
public:
    virtual ~Output() = default;
    // Opens (or reopens) the output in signed 16 bits; paused until Start.
    virtual bool Open(DWORD rate, WORD channels) = 0;
    virtual void Start() = 0;
    virtual void Pause() = 0;
    virtual OutputKind Kind() const = 0;
};

// The kind the next device takes. `reset_output_kind` returns to the environment's choice.
void set_output_kind(OutputKind kind);
void reset_output_kind();
OutputKind output_kind();

// Makes an output of the chosen kind over `mixer`; SDL falls back to null when audio cannot start.
std::unique_ptr<Output> make_output(const std::shared_ptr<Mixer>& mixer);

// Renders `frames` frames of the current device's mix into `out`, when its output is manual.
// False when there is no device or its output is not manual.
bool render_output(SHORT* out, DWORD frames);
// The samples a capture output has consumed so far (interleaved s16), and forgetting them.
std::vector<SHORT> captured_output();
void clear_captured_output();

// The current device's output, set by the device; null when none exists.
void set_current_output(Output* output, Mixer* mixer);

}  // namespace pf::audio
