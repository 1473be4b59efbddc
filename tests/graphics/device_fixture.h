/*
 * Gives device tests a shared setup in which message boxes are recorded and answered with
 * `answer`, and presented frames go to `sink`; tests call create() themselves, after shaping the
 * adapter if they need to.
 */
#pragma once
// A created device manager on the default adapter profile, with message boxes recorded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/d3d_device.h"
#include "platform/gfx/adapter.h"
#include "platform/gfx/frame_mailbox.h"
#include "platform/window/message_box.h"

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        pf::gfx::reset_test_hooks();
        pf::set_message_box_hook([this](const pf::MessageBoxCall& call) {
            boxes.push_back(call.text);
            return answer;
        });
        pf::gfx::set_frame_sink(&sink);
    }
    void TearDown() override {
        // The manager goes first, while the hooks still stand; the sink and the box hook, which
        // point into this object, are then withdrawn before it is destroyed.
        delete g_d3d_manager;
        g_d3d_manager = nullptr;
        g_texture_format = pf::gfx::D3DFMT_UNKNOWN;
        pf::gfx::set_frame_sink(nullptr);
        pf::set_message_box_hook(nullptr);
        pf::gfx::reset_test_hooks();
    }
    // Creates the manager as start-up does.
    bool create(u32 vertex_processing = 0, u8 vsync = 0) {
        g_d3d_manager = new cD3DDevice;
        return g_d3d_manager->Create(1, 640, 480, 0, vertex_processing, 0, vsync);
    }
    void create_ready() {
        // A failed ASSERT here leaves only this function, not the calling test.
        ASSERT_TRUE(create());
        ASSERT_TRUE(g_d3d_manager->SetTextureFormat(pf::gfx::D3DFMT_A8R8G8B8));
    }

    std::vector<std::string> boxes;
    int answer = pf::IDOK;
    pf::gfx::MemorySink sink;
};
