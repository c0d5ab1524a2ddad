#pragma once
// The colour wheel's HLSL, embedded in the program and compiled once per process with D3DCompile
// (shader model 4.0).

#include <windows.h>

#include <string>
#include <string_view>

#include "native/color_picker/wheel_pipeline.h"

namespace brisel {

std::string_view BriselColorWheelVertexShaderSource();
std::string_view BriselColorWheelPixelShaderSource();

struct BriselWheelShaderCompilation {
    HRESULT result = E_FAIL;
    BriselWheelShaderCode code;
    std::string diagnostics;  // the compiler's messages of a failed compile
};

// Compiles both shaders; a failure keeps the compiler's result and messages.
BriselWheelShaderCompilation BriselCompileWheelShaders();
// The runtime log's line for a failed compile: the result and the compiler's own messages.
inline constexpr std::string_view kBriselWheelShaderFailedEvent = "color.shader.compile.failed";
std::string BriselDescribeWheelShaderFailure(const BriselWheelShaderCompilation& compilation);
// The process's one compilation, made on first use (UI thread).
const BriselWheelShaderCompilation& BriselWheelShaders();

}  // namespace brisel
