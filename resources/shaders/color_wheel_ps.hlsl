// Colour fields of the picker: the OKLCH disc, the OKLCH lightness/chroma slice with its hue ring,
// and the HSV ring with its square, triangle or diamond. Every colour here must equal the colour a
// pick at the same point gives, so the maths follows the picker geometry step for step; the CPU
// colour-field renderer is a line-by-line port of this file and the tests' oracle for it.
// Design units: 300 across the square, origin at the picker centre, y downwards.

cbuffer BriselWheelPixelConstants : register(b0)
{
    float displayL;
    float profile;
    float pickerHue;
    float hsvInnerRadius;
    float hsvSquareHalfExtent;
    float hsvOuterRadius;
    float hueRingTopHue;
    float oklchScreenOffset;
    float2 triangleHue;
    float2 triangleWhite;
    float2 triangleBlack;
    float pixelPadding3;
    float pixelPadding4;
    float2 chromaOrigin;
    float chromaSide;
    float pixelPadding5;
    float4 gamutR;
    float4 gamutG;
    float4 gamutB;
    float bridgeCount;
    float rayCount;
    float2 bridgePadding;
    float4 rayRanges[5];
    float4 bridgeGeometry[4];
    float4 bridgeRgbL[4];
    float4 bridgeRgbC[4];
};

Texture1D<float> cmaxLut : register(t0);
Texture1D<float4> chromaHueRing : register(t1);
SamplerState cmaxSampler : register(s0);

static const float kPi = 3.14159265358979;
static const float kDiscRadius = 116.0;
static const float kMaxSliceChroma = 0.4;
static const float kWheelChromaExponent = 1.15;
static const float kLutMaxChroma = 0.4;

struct PixelInput
{
    float4 position : SV_POSITION;
    float2 texcoord : TEXCOORD0;
};

float WrapHue(float degrees)
{
    float r = fmod(degrees, 360.0);
    if (r < 0.0)
    {
        r += 360.0;
    }
    if (r >= 360.0)
    {
        r = 0.0;
    }
    return r;
}

// Screen angle, degrees clockwise from +x (y points down).
float ScreenAngle(float2 p)
{
    return WrapHue(degrees(atan2(p.y, p.x)));
}

// Clock angle, degrees clockwise from the top.
float ClockAngle(float2 p)
{
    return WrapHue(degrees(atan2(p.x, -p.y)));
}

float3 OklabToLinearSrgb(float l, float a, float b)
{
    float lp = l + 0.3963377774 * a + 0.2158037573 * b;
    float mp = l - 0.1055613458 * a - 0.0638541728 * b;
    float sp = l - 0.0894841775 * a - 1.291485548 * b;
    float lc = lp * lp * lp;
    float mc = mp * mp * mp;
    float sc = sp * sp * sp;
    return float3(4.0767416621 * lc - 3.3077115913 * mc + 0.2309699292 * sc,
                  -1.2684380046 * lc + 2.6097574011 * mc - 0.3413193965 * sc,
                  -0.0041960863 * lc - 0.7034186147 * mc + 1.707614701 * sc);
}

float EncodeComponent(float linearValue)
{
    float v = saturate(linearValue);
    if (v <= 0.0031308)
    {
        return 12.92 * v;
    }
    return 1.055 * pow(v, 0.4166666666666667) - 0.055;
}

float3 EncodeSrgb(float3 linearRgb)
{
    return float3(EncodeComponent(linearRgb.r), EncodeComponent(linearRgb.g), EncodeComponent(linearRgb.b));
}

float3 OklchToSrgb(float l, float c, float hue)
{
    float h = radians(WrapHue(hue));
    return EncodeSrgb(OklabToLinearSrgb(l, c * cos(h), c * sin(h)));
}

float3 HsvToSrgb(float hue, float s, float v)
{
    float q = WrapHue(hue) / 60.0;
    float k = v * s;
    float x = k * (1.0 - abs(fmod(q, 2.0) - 1.0));
    float m = v - k;
    float sector = floor(q);
    float3 rgb = float3(0.0, 0.0, 0.0);
    if (sector < 1.0)
    {
        rgb = float3(k, x, 0.0);
    }
    else if (sector < 2.0)
    {
        rgb = float3(x, k, 0.0);
    }
    else if (sector < 3.0)
    {
        rgb = float3(0.0, k, x);
    }
    else if (sector < 4.0)
    {
        rgb = float3(0.0, x, k);
    }
    else if (sector < 5.0)
    {
        rgb = float3(x, 0.0, k);
    }
    else
    {
        rgb = float3(k, 0.0, x);
    }
    return saturate(rgb + m);
}

// The gamut cache's interpolation: Catmull-Rom through the four nearest samples, kept between the
// two middle ones. Texel centres are read exactly through the linear sampler.
float MaxChromaAtHue(float hue)
{
    uint width;
    cmaxLut.GetDimensions(width);
    float count = (float)width;
    float x = WrapHue(hue) / 360.0 * count;
    float i = floor(x);
    float f = x - i;
    float p0 = cmaxLut.SampleLevel(cmaxSampler, (i - 0.5) / count, 0);
    float p1 = cmaxLut.SampleLevel(cmaxSampler, (i + 0.5) / count, 0);
    float p2 = cmaxLut.SampleLevel(cmaxSampler, (i + 1.5) / count, 0);
    float p3 = cmaxLut.SampleLevel(cmaxSampler, (i + 2.5) / count, 0);
    float value = 0.5 * (2.0 * p1 + (p2 - p0) * f + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * f * f +
                         (3.0 * p1 - p0 - 3.0 * p2 + p3) * f * f * f);
    value = clamp(value, min(p1, p2), max(p1, p2));
    return max(min(value, kLutMaxChroma), 0.0);
}

float4 Premultiply(float3 rgb, float coverage)
{
    float a = saturate(coverage);
    return float4(rgb * a, a);
}

// Coverage of a pixel whose centre lies d design units inside an edge (negative outside).
float EdgeCoverage(float d, float pixelSize)
{
    return saturate(d / pixelSize + 0.5);
}

float4 DrawOklchDisc(float2 p, float pixelSize)
{
    float distance = length(p);
    float coverage = EdgeCoverage(kDiscRadius - distance, pixelSize);
    if (coverage <= 0.0)
    {
        return float4(0.0, 0.0, 0.0, 0.0);
    }
    float fraction = min(distance, kDiscRadius) / kDiscRadius;
    float hue = WrapHue(ScreenAngle(p) + oklchScreenOffset);
    float chroma = MaxChromaAtHue(hue) * pow(fraction, kWheelChromaExponent);
    return Premultiply(OklchToSrgb(displayL, chroma, hue), coverage);
}

float RingCoverage(float distance, float pixelSize)
{
    return min(EdgeCoverage(distance - hsvInnerRadius, pixelSize), EdgeCoverage(hsvOuterRadius - distance, pixelSize));
}

float4 DrawHsvRing(float2 p, float pixelSize)
{
    float hue = WrapHue(ClockAngle(p) + hueRingTopHue);
    return Premultiply(HsvToSrgb(hue, 1.0, 1.0), RingCoverage(length(p), pixelSize));
}

float4 DrawOklchRing(float2 p, float pixelSize)
{
    float hue = WrapHue(ScreenAngle(p) + oklchScreenOffset);
    uint width;
    chromaHueRing.GetDimensions(width);
    float4 color = chromaHueRing.SampleLevel(cmaxSampler, hue / 360.0 + 0.5 / (float)width, 0);
    return Premultiply(color.rgb, RingCoverage(length(p), pixelSize));
}

float4 DrawHsvSquare(float2 p, float pixelSize)
{
    float e = hsvSquareHalfExtent;
    float coverage = min(EdgeCoverage(e - abs(p.x), pixelSize), EdgeCoverage(e - abs(p.y), pixelSize));
    float s = saturate((p.x + e) / (2.0 * e));
    float v = saturate((e - p.y) / (2.0 * e));
    return Premultiply(HsvToSrgb(pickerHue, s, v), coverage);
}

// Signed distance of p from the edge a-b, positive on the side of the third vertex c.
float EdgeDistance(float2 p, float2 a, float2 b, float2 c)
{
    float2 edge = b - a;
    float2 normal = normalize(float2(-edge.y, edge.x));
    float side = dot(c - a, normal);
    float d = dot(p - a, normal);
    return side < 0.0 ? -d : d;
}

float4 DrawHsvTriangle(float2 p, float pixelSize)
{
    float2 h = triangleHue;
    float2 w = triangleWhite;
    float2 k = triangleBlack;
    float coverage = min(min(EdgeCoverage(EdgeDistance(p, h, w, k), pixelSize),
                             EdgeCoverage(EdgeDistance(p, w, k, h), pixelSize)),
                         EdgeCoverage(EdgeDistance(p, k, h, w), pixelSize));
    float det = (w.y - k.y) * (h.x - k.x) + (k.x - w.x) * (h.y - k.y);
    float weightHue = ((w.y - k.y) * (p.x - k.x) + (k.x - w.x) * (p.y - k.y)) / det;
    float weightWhite = ((k.y - h.y) * (p.x - k.x) + (h.x - k.x) * (p.y - k.y)) / det;
    weightHue = saturate(weightHue);
    weightWhite = saturate(weightWhite);
    float v = saturate(weightHue + weightWhite);
    float s = v > 0.0 ? saturate(weightHue / v) : 0.0;
    return Premultiply(HsvToSrgb(pickerHue, s, v), coverage);
}

float4 DrawHsvDiamond(float2 p, float pixelSize)
{
    float2 q = p / kDiscRadius;
    float coverage = EdgeCoverage((1.0 - abs(q.x) - abs(q.y)) * kDiscRadius * 0.7071067811865476, pixelSize);
    float k = saturate((q.x + 1.0 - abs(q.y)) * 0.5);
    float v = saturate((1.0 - q.y) * 0.5 + k * 0.5);
    float s = v > 0.0 ? saturate(k / v) : 0.0;
    return Premultiply(HsvToSrgb(pickerHue, s, v), coverage);
}

float3 SliceLinear(float l, float c)
{
    float4 terms = float4(l * l * l, l * l * c, l * c * c, c * c * c);
    return float3(dot(gamutR, terms), dot(gamutG, terms), dot(gamutB, terms));
}

// The slice: in gamut by the hue's cubic forms, else inside a bridge triangle black-P-Q, whose
// colour blends P and Q. Outside both the pixel stays transparent.
float4 DrawChromaSlice(float2 p)
{
    float v = (p.y - chromaOrigin.y) / chromaSide;
    float w = (p.x - chromaOrigin.x) / chromaSide;
    if (v < 0.0 || v > 1.0 || w < 0.0 || w > 1.0)
    {
        return float4(0.0, 0.0, 0.0, 0.0);
    }
    float l = 1.0 - v;
    float c = kMaxSliceChroma * w;
    float3 linearRgb = SliceLinear(l, c);
    bool inside = all(linearRgb >= -0.000001) && all(linearRgb <= 1.000001);
    if (!inside && l + c > 0.0)
    {
        float t = c / (l + c);
        for (int i = 0; i < 4; ++i)
        {
            if ((float)i < bridgeCount && !inside && t >= bridgeGeometry[i].x && t <= bridgeGeometry[i].y)
            {
                float s = bridgeGeometry[i].z * l + bridgeGeometry[i].w * c;
                if (s <= 1.000001)
                {
                    linearRgb = (bridgeRgbL[i].xyz * l + bridgeRgbC[i].xyz * c) * s * s;
                    inside = true;
                }
            }
        }
    }
    if (!inside)
    {
        return float4(0.0, 0.0, 0.0, 0.0);
    }
    return float4(EncodeSrgb(linearRgb), 1.0);
}

float4 main(PixelInput input) : SV_TARGET
{
    float2 p = (input.texcoord - 0.5) * 300.0;
    float pixelSize = max(fwidth(p.x), 0.0001);
    float distance = length(p);
    int kind = (int)(profile + 0.5);
    if (kind == 0)
    {
        return DrawOklchDisc(p, pixelSize);
    }
    if (distance >= hsvInnerRadius - pixelSize)
    {
        return kind == 4 ? DrawOklchRing(p, pixelSize) : DrawHsvRing(p, pixelSize);
    }
    if (kind == 1)
    {
        return DrawHsvSquare(p, pixelSize);
    }
    if (kind == 2)
    {
        return DrawHsvTriangle(p, pixelSize);
    }
    if (kind == 3)
    {
        return DrawHsvDiamond(p, pixelSize);
    }
    return DrawChromaSlice(p);
}
