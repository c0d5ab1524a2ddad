// Colour wheel quad: pixel positions to clip space; the texture coordinate runs 0..1 over the
// picker's design square.

cbuffer BriselWheelVertexConstants : register(b0)
{
    float viewportWidth;
    float viewportHeight;
    float vertexPadding0;
    float vertexPadding1;
};

struct VertexInput
{
    float2 position : POSITION;
    float2 texcoord : TEXCOORD0;
};

struct VertexOutput
{
    float4 position : SV_POSITION;
    float2 texcoord : TEXCOORD0;
};

VertexOutput main(VertexInput input)
{
    VertexOutput output;
    float2 clip = float2(input.position.x / viewportWidth * 2.0 - 1.0, 1.0 - input.position.y / viewportHeight * 2.0);
    output.position = float4(clip, 0.0, 1.0);
    output.texcoord = input.texcoord;
    return output;
}
