#pragma once
// Sound tests run on the manual output: the test renders the mix itself. The device comes from
// the engine's own start-up routine; message boxes are recorded instead of shown.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "core/pac_archive.h"
#include "platform/audio/dsound.h"
#include "platform/window/message_box.h"
#include "sound/direct_sound.h"
#include "tests/support/temp_dir.h"
#include "tools/lib/pac.h"

class SoundFixture : public ::testing::Test {
protected:
    // The output format the device is started with.
    virtual int Rate() const { return 44100; }

    void SetUp() override {
        pf::audio::set_output_kind(pf::audio::OutputKind::Manual);
        pf::set_message_box_hook([this](const pf::MessageBoxCall& call) {
            boxes.push_back(call.text);
            return 1;
        });
        ASSERT_TRUE(init_direct_sound(2, static_cast<u32>(Rate()), 16));
    }
    void TearDown() override {
        release_direct_sound();
        for (cPacInfo& pac : m_archives) cPacReader::FreePacInfo(&pac);
        pf::set_message_box_hook(nullptr);
        pf::audio::reset_test_hooks();
        pf::audio::reset_output_kind();
    }

    // Interleaved stereo s16 of the next `frames` frames of the mix.
    std::vector<pf::SHORT> Render(pf::DWORD frames) {
        std::vector<pf::SHORT> out(frames * 2);
        EXPECT_TRUE(pf::audio::render_output(out.data(), frames));
        return out;
    }
    // The left channel only.
    std::vector<i16> RenderLeft(pf::DWORD frames) {
        const std::vector<pf::SHORT> both = Render(frames);
        std::vector<i16> left(frames);
        for (pf::DWORD i = 0; i < frames; ++i) left[i] = both[2 * i];
        return left;
    }

    // Writes an archive pair "NAME.hed"/"NAME.pac" into the temporary folder and opens it.
    cPacInfo* Archive(const std::string& name, trk_tools::PacBuilder& builder) {
        const std::string prefix = dir.file(name + ".");
        EXPECT_TRUE(builder.Write(prefix)) << builder.error();
        m_archives.emplace_back();
        EXPECT_TRUE(cPacReader::SetPacInfo(&m_archives.back(), prefix.c_str()));
        return &m_archives.back();
    }

    trk_test::TempDir dir;
    std::vector<std::string> boxes;

private:
    std::deque<cPacInfo> m_archives;  // stable addresses
};
