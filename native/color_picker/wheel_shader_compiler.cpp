/*
 * Compiles the wheel's two embedded HLSL sources into bytecode with D3DCompile and keeps the
 * result for the whole process. The vertex shader is compiled first, and the pixel shader only if
 * that succeeded. Compiler messages from both calls collect in one diagnostics string. A failure
 * empties the bytecode, so a caller sees both shaders or neither. BriselWheelShaders holds one
 * compilation in a function-local static, and BriselDescribeWheelShaderFailure turns its stored
 * result and messages into one log line.
 */
#include "native/color_picker/wheel_shader_compiler.h"

#include <d3dcompiler.h>

#include <cstdio>

#include "native/app/scoped_win.h"

namespace brisel {
namespace {

// Entry point is "main" for both stages, with strictness and optimisation level 3. Messages are
// appended even when the compile succeeds, so warnings land in the diagnostics too.
HRESULT Compile(std::string_view source, const char* name, const char* target, std::vector<std::uint8_t>* code,
                std::string* diagnostics) {
    ComPtr<ID3DBlob> blob;
    ComPtr<ID3DBlob> errors;
    const HRESULT hr = ::D3DCompile(source.data(), source.size(), name, nullptr, nullptr, "main", target,
                                    D3DCOMPILE_ENABLE_STRICTNESS | D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, &blob, &errors);
    if (errors != nullptr && errors->GetBufferSize() > 0) {
        std::string_view text(static_cast<const char*>(errors->GetBufferPointer()), errors->GetBufferSize());
        // The blob is a C string, often with a trailing line break.
        while (!text.empty() && (text.back() == '\0' || text.back() == '\n' || text.back() == '\r')) {
            text.remove_suffix(1);
        }
        // A line break goes between the messages of the two compiles only when both have text, so
        // one message alone carries no leading break.
        if (!diagnostics->empty() && !text.empty()) diagnostics->push_back('\n');
        diagnostics->append(text);
    }
    if (FAILED(hr)) return hr;
    // A reported success that yields no bytecode still counts as a failure.
    if (blob == nullptr || blob->GetBufferSize() == 0) return E_FAIL;
    const auto* first = static_cast<const std::uint8_t*>(blob->GetBufferPointer());
    code->assign(first, first + blob->GetBufferSize());
    return S_OK;
}

}  // namespace

BriselWheelShaderCompilation BriselCompileWheelShaders() {
    BriselWheelShaderCompilation compilation;
    compilation.result = Compile(BriselColorWheelVertexShaderSource(), "color_wheel_vs.hlsl", "vs_4_0",
                                 &compilation.code.vertexShader, &compilation.diagnostics);
    if (SUCCEEDED(compilation.result)) {
        compilation.result = Compile(BriselColorWheelPixelShaderSource(), "color_wheel_ps.hlsl", "ps_4_0",
                                     &compilation.code.pixelShader, &compilation.diagnostics);
    }
    // Clearing both vectors means a vertex shader that compiled is not handed on when the pixel
    // shader then fails.
    if (FAILED(compilation.result)) compilation.code = BriselWheelShaderCode{};
    return compilation;
}

std::string BriselDescribeWheelShaderFailure(const BriselWheelShaderCompilation& compilation) {
    char result[32];
    // E_FAIL, for example, prints as "hr=0x80004005": thirteen characters, well inside the 32-byte
    // buffer.
    std::snprintf(result, sizeof(result), "hr=0x%08lX", static_cast<unsigned long>(compilation.result));
    std::string detail = result;
    if (!compilation.diagnostics.empty()) detail += " " + compilation.diagnostics;
    return detail;
}

const BriselWheelShaderCompilation& BriselWheelShaders() {
    // The static is initialised on the first call only. A failed compile is therefore kept and
    // never retried for the rest of the process.
    static const BriselWheelShaderCompilation compilation = BriselCompileWheelShaders();
    return compilation;
}

}  // namespace brisel
