#pragma once
// The software Direct3D 8 device: one 640 x 480 X8R8G8B8 back buffer drawn by pf::raster, the
// fixed-function states with the Direct3D 8 defaults, resources, state blocks, Present to the frame
// sink, Reset and the lost state. Created with MULTITHREADED, so one mutex serialises every call.
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/gfx/d3d8_types.h"
#include "platform/gfx/draw_queue.h"
#include "platform/gfx/resources.h"
#include "platform/gfx/tnl.h"
#include "platform/raster/raster.h"

namespace pf::gfx {

class IDirect3D8;

class IDirect3DDevice8 final : public TextureReader {
public:
    IDirect3DDevice8(IDirect3D8* d3d, const D3DDEVICE_CREATION_PARAMETERS& creation, const D3DPRESENT_PARAMETERS& pp,
                     const D3DCAPS8& caps, const D3DDISPLAYMODE& mode, std::vector<D3DFORMAT> texture_formats,
                     bool deferred_drawing = true);
    IDirect3DDevice8(const IDirect3DDevice8&) = delete;
    IDirect3DDevice8& operator=(const IDirect3DDevice8&) = delete;

    ULONG AddRef();
    ULONG Release();

    HRESULT TestCooperativeLevel();
    HRESULT GetDirect3D(IDirect3D8** out);
    HRESULT GetDeviceCaps(D3DCAPS8* caps);
    HRESULT GetDisplayMode(D3DDISPLAYMODE* mode);
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* params);
    HRESULT Reset(D3DPRESENT_PARAMETERS* params);
    HRESULT Present(const RECT* source, const RECT* dest, HWND override_window, const void* dirty_region);
    HRESULT GetBackBuffer(UINT index, DWORD type, IDirect3DSurface8** out);

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture8** out);
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer8** out);
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer8** out);
    HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** out);

    HRESULT BeginScene();
    HRESULT EndScene();
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, DWORD color, float z, DWORD stencil);
    HRESULT SetViewport(const D3DVIEWPORT8* viewport);
    HRESULT GetViewport(D3DVIEWPORT8* viewport);
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* matrix);
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix);
    HRESULT SetMaterial(const D3DMATERIAL8* material);
    HRESULT SetLight(DWORD index, const D3DLIGHT8* light);
    HRESULT LightEnable(DWORD index, BOOL enable);
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value);
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value);
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value);
    HRESULT SetTexture(DWORD stage, IDirect3DTexture8* texture);
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride);
    HRESULT SetIndices(IDirect3DIndexBuffer8* buffer, UINT base_vertex);
    HRESULT SetVertexShader(DWORD handle);
    HRESULT SetPixelShader(DWORD handle);
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT min_index, UINT vertex_count, UINT start_index,
                                 UINT primitive_count);

    HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE type, DWORD* token);
    HRESULT BeginStateBlock();
    HRESULT EndStateBlock(DWORD* token);
    HRESULT ApplyStateBlock(DWORD token);
    HRESULT DeleteStateBlock(DWORD token);

    // Test hooks: the device becomes lost (the next Present fails, and Reset fails `reset_failures`
    // times before it succeeds); the back buffer's pixels.
    void lose(int reset_failures);
    std::vector<std::uint32_t> read_back_buffer();
    std::size_t state_block_count();

private:
    struct States {
        DWORD render[kRenderStateCount];
        DWORD stage[kTextureStageCount][kTextureStageStateCount];
        D3DVIEWPORT8 viewport;
    };
    struct StateBlock {
        States states;
        std::vector<bool> render_set, stage_set;  // which entries the block applies
        bool viewport_set = false;
    };

    ~IDirect3DDevice8();
    void texture_locked() override;
    // Clears and draws wait in m_queue while the back buffer is the device's alone, until something
    // reads it; flush_queue (with the mutex held) makes them.
    bool can_defer() const { return m_deferred && m_back.use_count() == 1; }
    void flush_queue();
    raster::Target back_target();
    void set_defaults();
    StateBlock capture_all() const;
    void apply(const StateBlock& block);
    void unbind_all();
    HRESULT check_present_params(const D3DPRESENT_PARAMETERS& pp) const;
    void allocate_back_buffer();
    raster::State raster_state(raster::Texture& view);
    void warn_once(const char* what, DWORD key, DWORD value);
    bool gather_vertices(UINT base, std::size_t count);
    // The fixed-function path for untransformed vertices (device_tnl.cpp); false for a vertex
    // format it does not process.
    bool draw_untransformed(std::size_t vertex_count, std::size_t index_count);

    std::atomic<ULONG> m_refs{1};
    std::mutex m_mutex;
    IDirect3D8* m_d3d;
    D3DDEVICE_CREATION_PARAMETERS m_creation;
    D3DPRESENT_PARAMETERS m_pp;
    D3DCAPS8 m_caps;
    D3DDISPLAYMODE m_mode;
    std::vector<D3DFORMAT> m_texture_formats;
    std::shared_ptr<std::vector<std::uint32_t>> m_back;
    UINT m_width = 0, m_height = 0;
    // Every pixel of m_back holds the fill alpha (0xFF on X8R8G8B8): set by allocation and by a
    // clear of the whole target, kept by every draw (each ors the fill in), lost when a surface
    // shares the pixels or the sink swaps them. Only the kept calls make use of it.
    bool m_filled = true;

    States m_states;
    std::map<DWORD, D3DMATRIX> m_transforms;
    std::map<DWORD, D3DLIGHT8> m_lights;
    std::map<DWORD, bool> m_light_enabled;
    D3DMATERIAL8 m_material{};
    std::unique_ptr<StateBlock> m_recording;
    std::map<DWORD, std::unique_ptr<StateBlock>> m_blocks;
    DWORD m_next_token = 1;

    IDirect3DTexture8* m_textures[kTextureStageCount] = {};
    IDirect3DVertexBuffer8* m_stream = nullptr;
    UINT m_stride = 0;
    IDirect3DIndexBuffer8* m_indices = nullptr;
    UINT m_base_vertex = 0;
    DWORD m_vertex_shader = 0;

    bool m_in_scene = false;
    bool m_lost = false;
    int m_reset_failures = 0;
    std::vector<raster::Vertex> m_vertices;
    std::vector<std::uint16_t> m_index_scratch;
    std::vector<ClipVertex> m_clip_vertices;
    std::vector<raster::ProjectedVertex> m_projected;
    std::vector<std::uint64_t> m_warned;
    bool m_deferred;
    DrawQueue m_queue;
};

}  // namespace pf::gfx
