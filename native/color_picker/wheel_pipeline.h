#pragma once
// The colour field of one picker as one textured quad: an HLSL vertex and pixel shader, their
// constant buffers and the two lookup textures the pixel shader samples (the largest in-gamut
// chroma per hue at the shown lightness, and the colours of the slice's hue ring). The constants
// are plain values filled here, so the CPU colour-field renderer draws from exactly the same input.

#include <windows.h>
#include <d3d11.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "native/app/scoped_win.h"
#include "native/color_picker/color_picker_geometry.h"

namespace brisel {

struct BriselWheelVertexConstants {
    float viewportWidth = 0.0f;
    float viewportHeight = 0.0f;
    float vertexPadding0 = 0.0f;
    float vertexPadding1 = 0.0f;
};
static_assert(sizeof(BriselWheelVertexConstants) == 16);

struct BriselWheelPixelConstants {
    static constexpr int kMaxRays = 5;
    static constexpr int kMaxBridges = 4;
    float displayL = 0.0f;
    float profile = 0.0f;
    float pickerHue = 0.0f;
    float hsvInnerRadius = 0.0f;
    float hsvSquareHalfExtent = 0.0f;
    float hsvOuterRadius = 0.0f;
    float hueRingTopHue = 0.0f;
    float oklchScreenOffset = 0.0f;
    float triangleHue[2] = {};
    float triangleWhite[2] = {};
    float triangleBlack[2] = {};
    float pixelPadding3 = 0.0f;
    float pixelPadding4 = 0.0f;
    float chromaOrigin[2] = {};
    float chromaSide = 0.0f;
    float pixelPadding5 = 0.0f;
    float gamutR[4] = {};
    float gamutG[4] = {};
    float gamutB[4] = {};
    float bridgeCount = 0.0f;
    float rayCount = 0.0f;
    float bridgePadding[2] = {};
    float rayRanges[kMaxRays][4] = {};
    float bridgeGeometry[kMaxBridges][4] = {};
    float bridgeRgbL[kMaxBridges][4] = {};
    float bridgeRgbC[kMaxBridges][4] = {};
};
static_assert(sizeof(BriselWheelPixelConstants) == 416);
static_assert(offsetof(BriselWheelPixelConstants, triangleHue) == 32);
static_assert(offsetof(BriselWheelPixelConstants, chromaOrigin) == 64);
static_assert(offsetof(BriselWheelPixelConstants, gamutR) == 80);
static_assert(offsetof(BriselWheelPixelConstants, bridgeCount) == 128);
static_assert(offsetof(BriselWheelPixelConstants, rayRanges) == 144);
static_assert(offsetof(BriselWheelPixelConstants, bridgeGeometry) == 224);
static_assert(offsetof(BriselWheelPixelConstants, bridgeRgbL) == 288);
static_assert(offsetof(BriselWheelPixelConstants, bridgeRgbC) == 352);

// One corner of the picker's quad: position in pixels ("POSITION") and the coordinate over the
// design square ("TEXCOORD").
struct BriselWheelVertex {
    float x = 0.0f;
    float y = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
};
static_assert(sizeof(BriselWheelVertex) == 16);

// The triangle strip over the square bounds x0 y0 x1 y1 (pixels).
std::array<BriselWheelVertex, 4> BriselMakeWheelQuad(double x0, double y0, double x1, double y1);

inline constexpr int kBriselHueRingTexels = 1440;

struct BriselHueRingTexel {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;
};

// Encoded sRGB of OKLCH (0.75, 0.1275, hue), clamped to [0, 1], not rounded.
BriselHueRingTexel BriselHueRingColor(double hue_degrees);
// Texel i has hue 360 i / 1440.
std::vector<BriselHueRingTexel> BriselBuildHueRingTexels();

// The pixel constants of one picker. The slice geometry is used (and rebuilt for the hue) only for
// the chroma-slice profile; every field another profile does not use stays zero.
BriselWheelPixelConstants BriselMakeWheelPixelConstants(BriselPickerProfile profile, double hue, double lightness,
                                                        BriselOklchSliceGeometry* slice);

// Compiled shader bytecode.
struct BriselWheelShaderCode {
    std::vector<std::uint8_t> vertexShader;
    std::vector<std::uint8_t> pixelShader;
};

struct BriselWheelLookupTexture {
    std::int32_t count = 0;
    ComPtr<ID3D11Texture1D> texture;
    ComPtr<ID3D11ShaderResourceView> view;
};

// Writes the samples into the lookup texture, (re)creating it when it is missing or its width
// differs from the sample count. E_INVALIDARG for no samples or no device.
HRESULT BriselUpdateMaxChromaLut(ID3D11Device* device, ID3D11DeviceContext* context, BriselWheelLookupTexture* lookup,
                                 const std::vector<float>& samples);

class BriselWheelPipeline {
public:
    BriselWheelPipeline() = default;
    ~BriselWheelPipeline() { Release(); }
    BriselWheelPipeline(const BriselWheelPipeline&) = delete;
    BriselWheelPipeline& operator=(const BriselWheelPipeline&) = delete;

    HRESULT Initialize(ID3D11Device* device, ID3D11DeviceContext* context, const BriselWheelShaderCode& code);
    HRESULT UpdateMaxChromaLut(BriselWheelLookupTexture* lookup, const std::vector<float>& samples);
    // Draws one picker into the render target (a B8G8R8A8 texture of width x height) over the
    // square bounds x0 y0 x1 y1 (pixels), with premultiplied "over" blending.
    HRESULT DrawPicker(ID3D11Texture2D* target, UINT width, UINT height, double x0, double y0, double x1, double y1,
                       const BriselWheelPixelConstants& constants, const std::vector<float>& samples);
    void Release();
    bool IsInitialized() const { return initialized_; }
    // What the last draw bound as t0 (null for profiles without the lookup texture).
    ID3D11ShaderResourceView* BoundLookupView() const { return boundLookup_; }

private:
    HRESULT CreateResources(const BriselWheelShaderCode& code);
    HRESULT CreateHueRingTexture();

    bool initialized_ = false;
    ComPtr<ID3D11Device> device_;
    ComPtr<ID3D11DeviceContext> context_;
    ComPtr<ID3D11VertexShader> vertexShader_;
    ComPtr<ID3D11PixelShader> pixelShader_;
    ComPtr<ID3D11InputLayout> inputLayout_;
    ComPtr<ID3D11Buffer> vertexBuffer_;
    ComPtr<ID3D11Buffer> vertexConstants_;
    ComPtr<ID3D11Buffer> pixelConstants_;
    ComPtr<ID3D11BlendState> blendState_;
    ComPtr<ID3D11RasterizerState> rasterizerState_;
    ComPtr<ID3D11SamplerState> sampler_;
    ComPtr<ID3D11ShaderResourceView> hueRingView_;
    BriselWheelLookupTexture lookup_;
    ID3D11ShaderResourceView* boundLookup_ = nullptr;
};

}  // namespace brisel
