/*
 * Draws one colour picker with Direct3D 11 as a single textured quad whose pixel shader does the
 * colour work, and prepares everything that shader reads. The free helpers build the quad's four
 * vertices, a hue-ring texture sampled from OKLCH at fixed lightness and chroma, and the pixel
 * constant block. That block carries the shape geometry in picker units and, for the OKLCH chroma
 * profile, the hue slice's gamut rows, boundary ray ranges and bridge patches. BriselWheelPipeline
 * creates shaders, buffers and states once in Initialize. DrawPicker then uploads the per-draw
 * data, binds it, draws four strip vertices and unbinds. Release drops everything.
 */
#include "native/color_picker/wheel_pipeline.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace brisel {
namespace {

constexpr double kDesignHalf = 150.0;
// Radii in picker units shared with the shader: the disc, and with it the HSV square and triangle,
// uses 116, and the HSV hue ring runs from 117.33 to 137.33.
constexpr double kDiscRadiusUnits = 116.0;
constexpr double kInnerRingUnits = 117.33333333333333;
constexpr double kOuterRingUnits = 137.33333333333331;
// The hue shown at the top of the HSV ring, passed on as hueRingTopHue.
constexpr double kHsvRingTopHue = 60.0;

void SetFloat2(float target[2], double x, double y) {
    target[0] = static_cast<float>(x);
    target[1] = static_cast<float>(y);
}

}  // namespace

// Vertices in triangle-strip order: top-left, top-right, bottom-left, bottom-right, with texture
// coordinates from (0,0) to (1,1). Positions stay in the caller's coordinates; DrawPicker passes
// the target size separately in the vertex constants.
std::array<BriselWheelVertex, 4> BriselMakeWheelQuad(double x0, double y0, double x1, double y1) {
    const float l = static_cast<float>(x0), t = static_cast<float>(y0);
    const float r = static_cast<float>(x1), b = static_cast<float>(y1);
    return {{{l, t, 0, 0}, {r, t, 1, 0}, {l, b, 0, 1}, {r, b, 1, 1}}};
}

// Each ring colour is OKLCH lightness 0.75 and chroma 0.1275 at the given hue, converted to sRGB
// and clamped per channel to the unit range. Alpha is always 1.
BriselHueRingTexel BriselHueRingColor(double hue_degrees) {
    const BriselSrgb srgb = BriselOklchToSrgb({0.75, 0.1275, hue_degrees});
    return {static_cast<float>(BriselClampUnit(srgb.r)), static_cast<float>(BriselClampUnit(srgb.g)),
            static_cast<float>(BriselClampUnit(srgb.b)), 1.0f};
}

// Texel i holds hue 360·i/N degrees, so the last texel sits one step short of 360; the wrap-mode
// sampler closes the ring back to texel 0.
std::vector<BriselHueRingTexel> BriselBuildHueRingTexels() {
    std::vector<BriselHueRingTexel> texels(kBriselHueRingTexels);
    for (int i = 0; i < kBriselHueRingTexels; ++i) texels[i] = BriselHueRingColor(360.0 * i / kBriselHueRingTexels);
    return texels;
}

// Lightness is clamped to 0..1, with NaN or infinity mapped to 0. The triangle and square come
// from the same types the picking geometry uses. Only the OKLCH chroma profile with a non-null
// slice rebuilds the slice at hue and fills the gamut, ray and bridge arrays. Every other call
// returns with those fields as the default-constructed block holds them.
BriselWheelPixelConstants BriselMakeWheelPixelConstants(BriselPickerProfile profile, double hue, double lightness,
                                                        BriselOklchSliceGeometry* slice) {
    BriselWheelPixelConstants constants;
    constants.displayL = static_cast<float>(std::clamp(std::isfinite(lightness) ? lightness : 0.0, 0.0, 1.0));
    constants.profile = static_cast<float>(profile);
    constants.pickerHue = static_cast<float>(hue);
    constants.hsvInnerRadius = static_cast<float>(kInnerRingUnits);
    // Half side of the square inscribed in the disc: 116/√2 ≈ 82.02.
    constants.hsvSquareHalfExtent = static_cast<float>(kDiscRadiusUnits / std::sqrt(2.0));
    constants.hsvOuterRadius = static_cast<float>(kOuterRingUnits);
    constants.hueRingTopHue = static_cast<float>(kHsvRingTopHue);
    constants.oklchScreenOffset = static_cast<float>(kBriselOklchScreenHueOffset);
    // The same shapes as the picking geometry, for a picker of radius 116 centred at the origin.
    const BriselHsvTriangle triangle(0.0, 0.0, kDiscRadiusUnits);
    SetFloat2(constants.triangleHue, triangle.hue.x, triangle.hue.y);
    SetFloat2(constants.triangleWhite, triangle.white.x, triangle.white.y);
    SetFloat2(constants.triangleBlack, triangle.black.x, triangle.black.y);
    const BriselSliceSquare square(0.0, 0.0, kDiscRadiusUnits);
    SetFloat2(constants.chromaOrigin, square.left, square.top);
    constants.chromaSide = static_cast<float>(square.side);
    if (profile != kBriselPickerProfileOklchChroma || slice == nullptr) return constants;

    // Rebuild changes the caller's slice object, so Slice() and Bridges() read below belong to
    // this hue.
    slice->Rebuild(hue);
    const BriselOklchHueSlice& forms = slice->Slice();
    for (int i = 0; i < 4; ++i) {
        constants.gamutR[i] = static_cast<float>(forms.k[0][i]);
        constants.gamutG[i] = static_cast<float>(forms.k[1][i]);
        constants.gamutB[i] = static_cast<float>(forms.k[2][i]);
    }
    const std::vector<BriselChromaInterval> rays = BriselComputeBoundaryDirections(forms);
    // Rays past kMaxRays are dropped to fit the fixed shader array; rayCount tells the shader how
    // many entries are valid.
    const int ray_count = (std::min)(static_cast<int>(rays.size()), BriselWheelPixelConstants::kMaxRays);
    for (int i = 0; i < ray_count; ++i) {
        constants.rayRanges[i][0] = static_cast<float>(rays[i].start);
        constants.rayRanges[i][1] = static_cast<float>(rays[i].end);
    }
    constants.rayCount = static_cast<float>(ray_count);
    const std::vector<BriselSliceBridge>& bridges = slice->Bridges();
    // Bridge i is stored with the range from ray i's end to ray i+1's start, so at most ray_count
    // − 1 bridges are used, which also keeps rays[i + 1] in range. With 3 rays and 5 bridges, only
    // 2 are read.
    const int bridge_count = (std::min)({static_cast<int>(bridges.size()), BriselWheelPixelConstants::kMaxBridges,
                                         (std::max)(ray_count - 1, 0)});
    int stored = 0;
    for (int i = 0; i < bridge_count; ++i) {
        const BriselSliceBridge& bridge = bridges[i];
        // det is the determinant of the corner points p and q as (l, c) columns. Writing a point
        // as a·p + b·q, inverting gives a and b linearly in (l, c). geometry[2] and [3] are the l
        // and c coefficients of a + b. bridgeRgbL and bridgeRgbC are the l and c coefficients of
        // a·pLinear + b·qLinear, so the colour is exact at p and q. Example: p = (1, 0), q = (0,
        // 1) gives det 1, a + b = l + c, rgbL = pLinear, rgbC = qLinear.
        const double det = bridge.p.l * bridge.q.c - bridge.q.l * bridge.p.c;
        // A degenerate bridge covers no area: nothing of it can be drawn or picked.
        if (det == 0.0 || !std::isfinite(det)) continue;
        // stored compacts the output past skipped bridges, so slot stored can hold bridge i >
        // stored, and bridgeCount is the number actually written.
        float* geometry = constants.bridgeGeometry[stored];
        geometry[0] = static_cast<float>(rays[i].end);
        geometry[1] = static_cast<float>(rays[i + 1].start);
        geometry[2] = static_cast<float>((bridge.q.c - bridge.p.c) / det);
        geometry[3] = static_cast<float>((bridge.p.l - bridge.q.l) / det);
        const double p_rgb[3] = {bridge.pLinear.r, bridge.pLinear.g, bridge.pLinear.b};
        const double q_rgb[3] = {bridge.qLinear.r, bridge.qLinear.g, bridge.qLinear.b};
        for (int ch = 0; ch < 3; ++ch) {
            constants.bridgeRgbL[stored][ch] = static_cast<float>((p_rgb[ch] * bridge.q.c - q_rgb[ch] * bridge.p.c) / det);
            constants.bridgeRgbC[stored][ch] = static_cast<float>((q_rgb[ch] * bridge.p.l - p_rgb[ch] * bridge.q.l) / det);
        }
        ++stored;
    }
    constants.bridgeCount = static_cast<float>(stored);
    return constants;
}

// Keeps a dynamic one-channel float 1D texture that matches samples and rewrites it. The texture
// and view are recreated only when missing or when the sample count changed. If the view fails,
// the new texture is dropped and count stays 0, so the next call retries. Empty samples or null
// arguments give E_INVALIDARG.
HRESULT BriselUpdateMaxChromaLut(ID3D11Device* device, ID3D11DeviceContext* context, BriselWheelLookupTexture* lookup,
                                 const std::vector<float>& samples) {
    if (device == nullptr || context == nullptr || lookup == nullptr || samples.empty()) return E_INVALIDARG;
    const auto count = static_cast<std::int32_t>(samples.size());
    if (lookup->texture == nullptr || lookup->count != count) {
        lookup->view.Reset();
        lookup->texture.Reset();
        lookup->count = 0;
        D3D11_TEXTURE1D_DESC description{};
        description.Width = static_cast<UINT>(count);
        description.MipLevels = 1;
        description.ArraySize = 1;
        description.Format = DXGI_FORMAT_R32_FLOAT;
        description.Usage = D3D11_USAGE_DYNAMIC;
        description.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        description.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
        HRESULT hr = device->CreateTexture1D(&description, nullptr, &lookup->texture);
        if (FAILED(hr)) return hr;
        D3D11_SHADER_RESOURCE_VIEW_DESC view{};
        view.Format = DXGI_FORMAT_R32_FLOAT;
        view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE1D;
        view.Texture1D.MipLevels = 1;
        hr = device->CreateShaderResourceView(lookup->texture.Get(), &view, &lookup->view);
        if (FAILED(hr)) {
            lookup->texture.Reset();
            return hr;
        }
        lookup->count = count;
    }
    D3D11_MAPPED_SUBRESOURCE mapped{};
    const HRESULT hr = context->Map(lookup->texture.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped);
    if (FAILED(hr)) return hr;
    // The texture width equals samples.size(), so one copy fills it exactly; a 1D texture has no
    // row pitch to respect.
    std::memcpy(mapped.pData, samples.data(), samples.size() * sizeof(float));
    context->Unmap(lookup->texture.Get(), 0);
    return S_OK;
}

// Release first, so a repeat call starts from nothing. On any creation failure everything,
// including the stored device and context, is released again and initialized_ stays false.
HRESULT BriselWheelPipeline::Initialize(ID3D11Device* device, ID3D11DeviceContext* context,
                                        const BriselWheelShaderCode& code) {
    Release();
    if (device == nullptr || context == nullptr) return E_INVALIDARG;
    device_ = device;
    context_ = context;
    const HRESULT hr = CreateResources(code);
    if (FAILED(hr)) {
        Release();
        return hr;
    }
    initialized_ = true;
    return S_OK;
}

// Objects are created in order: shaders, the input layout checked against the vertex shader
// bytecode, the vertex and constant buffers, the states, then the hue ring. Returning at the first
// failure leaves earlier objects for Initialize's Release.
HRESULT BriselWheelPipeline::CreateResources(const BriselWheelShaderCode& code) {
    if (code.vertexShader.empty() || code.pixelShader.empty()) return E_INVALIDARG;
    HRESULT hr = device_->CreateVertexShader(code.vertexShader.data(), code.vertexShader.size(), nullptr, &vertexShader_);
    if (FAILED(hr)) return hr;
    hr = device_->CreatePixelShader(code.pixelShader.data(), code.pixelShader.size(), nullptr, &pixelShader_);
    if (FAILED(hr)) return hr;
    // Two float2 values per vertex, position at byte 0 and texture coordinate at byte 8, matching
    // the four floats BriselMakeWheelQuad writes.
    const D3D11_INPUT_ELEMENT_DESC elements[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0},
    };
    hr = device_->CreateInputLayout(elements, ARRAYSIZE(elements), code.vertexShader.data(), code.vertexShader.size(),
                                    &inputLayout_);
    if (FAILED(hr)) return hr;
    D3D11_BUFFER_DESC buffer{};
    buffer.ByteWidth = 4 * sizeof(BriselWheelVertex);
    buffer.Usage = D3D11_USAGE_DYNAMIC;
    buffer.BindFlags = D3D11_BIND_VERTEX_BUFFER;
    buffer.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    hr = device_->CreateBuffer(&buffer, nullptr, &vertexBuffer_);
    if (FAILED(hr)) return hr;
    // Both constant buffers share this descriptor and differ only in size. D3D11 rejects a
    // constant buffer whose size is not a multiple of 16 bytes, so both constant structs must keep
    // such sizes. They are written with UpdateSubresource, not mapped.
    buffer = D3D11_BUFFER_DESC{};
    buffer.ByteWidth = sizeof(BriselWheelVertexConstants);
    buffer.Usage = D3D11_USAGE_DEFAULT;
    buffer.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    hr = device_->CreateBuffer(&buffer, nullptr, &vertexConstants_);
    if (FAILED(hr)) return hr;
    buffer.ByteWidth = sizeof(BriselWheelPixelConstants);
    hr = device_->CreateBuffer(&buffer, nullptr, &pixelConstants_);
    if (FAILED(hr)) return hr;
    D3D11_BLEND_DESC blend{};
    // Premultiplied-alpha blending: the source is added at full weight over the destination scaled
    // by 1 − source alpha, for colour and alpha alike.
    blend.RenderTarget[0].BlendEnable = TRUE;
    blend.RenderTarget[0].SrcBlend = D3D11_BLEND_ONE;
    blend.RenderTarget[0].DestBlend = D3D11_BLEND_INV_SRC_ALPHA;
    blend.RenderTarget[0].BlendOp = D3D11_BLEND_OP_ADD;
    blend.RenderTarget[0].SrcBlendAlpha = D3D11_BLEND_ONE;
    blend.RenderTarget[0].DestBlendAlpha = D3D11_BLEND_INV_SRC_ALPHA;
    blend.RenderTarget[0].BlendOpAlpha = D3D11_BLEND_OP_ADD;
    blend.RenderTarget[0].RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
    hr = device_->CreateBlendState(&blend, &blendState_);
    if (FAILED(hr)) return hr;
    D3D11_RASTERIZER_DESC rasterizer{};
    // No culling, so the strip draws whatever the winding of its triangles.
    rasterizer.FillMode = D3D11_FILL_SOLID;
    rasterizer.CullMode = D3D11_CULL_NONE;
    rasterizer.DepthClipEnable = TRUE;
    hr = device_->CreateRasterizerState(&rasterizer, &rasterizerState_);
    if (FAILED(hr)) return hr;
    D3D11_SAMPLER_DESC sampler{};
    sampler.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    // Linear filtering with wrap addressing blends across the 0/360 seam of the hue ring.
    sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D11_TEXTURE_ADDRESS_WRAP;
    sampler.ComparisonFunc = D3D11_COMPARISON_NEVER;
    sampler.MaxLOD = FLT_MAX;
    hr = device_->CreateSamplerState(&sampler, &sampler_);
    if (FAILED(hr)) return hr;
    return CreateHueRingTexture();
}

// An immutable RGBA float texture filled once. The local reference goes away on return, and the
// view keeps the texture alive.
HRESULT BriselWheelPipeline::CreateHueRingTexture() {
    const std::vector<BriselHueRingTexel> texels = BriselBuildHueRingTexels();
    D3D11_TEXTURE1D_DESC description{};
    description.Width = kBriselHueRingTexels;
    description.MipLevels = 1;
    description.ArraySize = 1;
    description.Format = DXGI_FORMAT_R32G32B32A32_FLOAT;
    description.Usage = D3D11_USAGE_IMMUTABLE;
    description.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    D3D11_SUBRESOURCE_DATA data{texels.data(), static_cast<UINT>(texels.size() * sizeof(BriselHueRingTexel)), 0};
    ComPtr<ID3D11Texture1D> texture;
    HRESULT hr = device_->CreateTexture1D(&description, &data, &texture);
    if (FAILED(hr)) return hr;
    D3D11_SHADER_RESOURCE_VIEW_DESC view{};
    view.Format = description.Format;
    view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE1D;
    view.Texture1D.MipLevels = 1;
    return device_->CreateShaderResourceView(texture.Get(), &view, &hueRingView_);
}

HRESULT BriselWheelPipeline::UpdateMaxChromaLut(BriselWheelLookupTexture* lookup, const std::vector<float>& samples) {
    return BriselUpdateMaxChromaLut(device_.Get(), context_.Get(), lookup, samples);
}

// Draws one picker into the rectangle x0..x1, y0..y1 of target. Only the OKLCH disc profile needs
// samples, uploaded into lookup_; other profiles bind null in slot 0. A render-target view is made
// per call. After the draw, the resources, sampler and target are unbound, so target is no longer
// bound as an output.
HRESULT BriselWheelPipeline::DrawPicker(ID3D11Texture2D* target, UINT width, UINT height, double x0, double y0,
                                        double x1, double y1, const BriselWheelPixelConstants& constants,
                                        const std::vector<float>& samples) {
    const bool disc = constants.profile == static_cast<float>(kBriselPickerProfileOklch);
    // Writing !(x1 > x0) also rejects NaN bounds, which x1 <= x0 would let through.
    if (!initialized_ || target == nullptr || context_ == nullptr || (disc && samples.empty()) || width == 0 ||
        height == 0 || !(x1 > x0) || !(y1 > y0)) {
        return E_INVALIDARG;
    }
    if (disc) {
        const HRESULT hr = UpdateMaxChromaLut(&lookup_, samples);
        if (FAILED(hr)) return hr;
    }
    ComPtr<ID3D11RenderTargetView> view;
    HRESULT hr = device_->CreateRenderTargetView(target, nullptr, &view);
    if (FAILED(hr)) return hr;
    D3D11_MAPPED_SUBRESOURCE mapped{};
    hr = context_->Map(vertexBuffer_.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped);
    if (FAILED(hr)) return hr;
    const std::array<BriselWheelVertex, 4> vertices = BriselMakeWheelQuad(x0, y0, x1, y1);
    std::memcpy(mapped.pData, vertices.data(), sizeof(vertices));
    context_->Unmap(vertexBuffer_.Get(), 0);

    // The vertex shader receives the target size in the first two floats; the other two are
    // written as zero.
    const BriselWheelVertexConstants vertex_constants{static_cast<float>(width), static_cast<float>(height), 0, 0};
    context_->UpdateSubresource(vertexConstants_.Get(), 0, nullptr, &vertex_constants, 0, 0);
    context_->UpdateSubresource(pixelConstants_.Get(), 0, nullptr, &constants, 0, 0);
    const D3D11_VIEWPORT viewport{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, 1.0f};
    context_->RSSetViewports(1, &viewport);
    context_->RSSetState(rasterizerState_.Get());
    ID3D11RenderTargetView* targets[] = {view.Get()};
    context_->OMSetRenderTargets(1, targets, nullptr);
    const float blend_factor[4] = {0, 0, 0, 0};
    // This blend state reads no blend factor; the all-ones mask enables every sample.
    context_->OMSetBlendState(blendState_.Get(), blend_factor, 0xFFFFFFFFu);
    ID3D11Buffer* buffers[] = {vertexBuffer_.Get()};
    const UINT stride = sizeof(BriselWheelVertex), offset = 0;
    context_->IASetVertexBuffers(0, 1, buffers, &stride, &offset);
    context_->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    context_->IASetInputLayout(inputLayout_.Get());
    ID3D11Buffer* vertex_cb[] = {vertexConstants_.Get()};
    context_->VSSetShader(vertexShader_.Get(), nullptr, 0);
    context_->VSSetConstantBuffers(0, 1, vertex_cb);
    ID3D11Buffer* pixel_cb[] = {pixelConstants_.Get()};
    context_->PSSetShader(pixelShader_.Get(), nullptr, 0);
    context_->PSSetConstantBuffers(0, 1, pixel_cb);
    // boundLookup_ records what sits in slot 0; slot 1 always holds the hue ring.
    boundLookup_ = disc ? lookup_.view.Get() : nullptr;
    ID3D11ShaderResourceView* resources[] = {boundLookup_, hueRingView_.Get()};
    context_->PSSetShaderResources(0, 2, resources);
    ID3D11SamplerState* samplers[] = {sampler_.Get()};
    context_->PSSetSamplers(0, 1, samplers);
    context_->Draw(4, 0);

    ID3D11ShaderResourceView* no_resources[] = {nullptr, nullptr};
    context_->PSSetShaderResources(0, 2, no_resources);
    ID3D11SamplerState* no_samplers[] = {nullptr};
    context_->PSSetSamplers(0, 1, no_samplers);
    context_->OMSetRenderTargets(0, nullptr, nullptr);
    return S_OK;
}

// Drops references roughly in reverse of creation. Resetting lookup_ to an empty value with count
// 0 makes the next UpdateMaxChromaLut recreate the texture.
void BriselWheelPipeline::Release() {
    initialized_ = false;
    boundLookup_ = nullptr;
    lookup_ = BriselWheelLookupTexture{};
    hueRingView_.Reset();
    sampler_.Reset();
    rasterizerState_.Reset();
    blendState_.Reset();
    pixelConstants_.Reset();
    vertexConstants_.Reset();
    vertexBuffer_.Reset();
    inputLayout_.Reset();
    pixelShader_.Reset();
    vertexShader_.Reset();
    context_.Reset();
    device_.Reset();
}

}  // namespace brisel
