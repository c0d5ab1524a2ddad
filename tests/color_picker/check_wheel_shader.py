#!/usr/bin/env python3
"""Runs the colour wheel's HLSL shaders and compares their fields with the CPU field renderer.

Under Wine the picker cannot compile its HLSL and draws with the CPU port, so this is where the
shaders themselves run: glslang compiles the HLSL in resources/shaders to SPIR-V, spirv-cross turns
that into GLSL, and Mesa's software OpenGL (llvmpipe, through an EGL context without a display)
draws the pickers' quads with the vertex buffers, constant buffers and lookup textures the picker
would bind. color_field_dump (run under Wine) writes those bytes, built by the picker's own code,
and the CPU renderer's pixels of the same fields. Every pixel, premultiplied alpha included, must
match the shader's to one 8-bit step per channel. A missing tool or an OpenGL context that cannot
be made fails.

Usage: check_wheel_shader.py --emulator WINE --dump color_field_dump.exe --shaders DIR --work DIR
"""

import argparse
import ctypes
import json
import os
import shutil
import struct
import subprocess
import sys

import moderngl
import numpy

GL_TEXTURE_1D = 0x0DE0
GL_TEXTURE0 = 0x84C0
GL_TEXTURE_MIN_FILTER = 0x2801
GL_TEXTURE_MAG_FILTER = 0x2800
GL_TEXTURE_WRAP_S = 0x2802
GL_TEXTURE_MAX_LEVEL = 0x813D
GL_LINEAR = 0x2601
GL_REPEAT = 0x2901
GL_FLOAT = 0x1406
GL_RED = 0x1903
GL_RGBA = 0x1908
GL_R32F = 0x822E
GL_RGBA32F = 0x8814

GLSL_VERSION = "330"
# The varying between the stages, matched by name in GLSL 330 (SPIR-V matches by location).
TEXCOORD_VARYING = "wheel_texcoord"


def run(command, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        sys.exit(f"{' '.join(map(str, command))} failed ({result.returncode}):\n{result.stdout}{result.stderr}")
    return result.stdout


def translate(hlsl, stage, work):
    """HLSL -> SPIR-V (glslang) -> GLSL and the reflection of its resources (spirv-cross)."""
    spirv = os.path.join(work, f"{stage}.spv")
    run(["glslangValidator", "-D", "-V", "-e", "main", "-S", stage, "-o", spirv, hlsl])
    direction = "out" if stage == "vert" else "in"
    glsl = run(["spirv-cross", spirv, "--version", GLSL_VERSION, "--no-es",
                "--rename-interface-variable", direction, "0", TEXCOORD_VARYING])
    reflection = json.loads(run(["spirv-cross", spirv, "--reflect"]))
    return glsl, reflection


VECTOR_BYTES = {"float": 4, "vec2": 8, "vec3": 12, "vec4": 16}


def hlsl_packing(members):
    """Offsets of a cbuffer's members by HLSL's rules: nothing straddles a 16-byte register, and
    every array element starts a register."""
    offsets = {}
    offset = 0
    for member in members:
        size = VECTOR_BYTES[member["type"]]
        count = member.get("array", [1])[0]
        if "array" in member or offset % 16 + size > 16:
            offset = (offset + 15) // 16 * 16
        offsets[member["name"]] = offset
        offset += (count - 1) * 16 + size
    return offsets


def check_layout(reflection, expected, label):
    """The translated shader must read each constant where the program writes it, and where HLSL
    packing puts it (so what runs here is what Direct3D reads)."""
    (block,) = reflection["ubos"]
    members = reflection["types"][block["type"]]["members"]
    hlsl = hlsl_packing(members)
    faults = []
    if block["block_size"] != expected["size"]:
        faults.append(f"{label}: block of {block['block_size']} bytes, the program uploads {expected['size']}")
    names = [m["name"] for m in members]
    if sorted(names) != sorted(expected["offsets"]):
        faults.append(f"{label}: members {names} differ from the program's {sorted(expected['offsets'])}")
    for member in members:
        name = member["name"]
        program = expected["offsets"].get(name)
        if not (member["offset"] == hlsl[name] == program):
            faults.append(f"{label}.{name}: translated offset {member['offset']}, HLSL packing {hlsl[name]}, "
                          f"program {program}")
    return block, faults


class Texture1D:
    """moderngl has no 1D textures; the shader samples Texture1D, so these are made through GL."""

    def __init__(self, gl, internal_format, pixel_format, values, texels):
        self.gl = gl
        self.name = ctypes.c_uint(0)
        gl.glGenTextures(1, ctypes.byref(self.name))
        gl.glBindTexture(GL_TEXTURE_1D, self.name)
        data = (ctypes.c_float * len(values))(*values)
        gl.glTexImage1D(GL_TEXTURE_1D, 0, internal_format, texels, 0, pixel_format, GL_FLOAT, data)
        # The picker's sampler: linear, wrapping, one mip level.
        gl.glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_LINEAR)
        gl.glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_LINEAR)
        gl.glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_REPEAT)
        gl.glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAX_LEVEL, 0)

    def bind(self, unit):
        self.gl.glActiveTexture(GL_TEXTURE0 + unit)
        self.gl.glBindTexture(GL_TEXTURE_1D, self.name)

    def release(self):
        self.gl.glDeleteTextures(1, ctypes.byref(self.name))


def unbind_1d(gl, unit):
    gl.glActiveTexture(GL_TEXTURE0 + unit)
    gl.glBindTexture(GL_TEXTURE_1D, 0)


def floats(path):
    with open(path, "rb") as stream:
        data = stream.read()
    return list(struct.unpack(f"<{len(data) // 4}f", data))


def read(work, name):
    with open(os.path.join(work, name), "rb") as stream:
        return stream.read()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--emulator", required=True)
    parser.add_argument("--dump", required=True)
    parser.add_argument("--shaders", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()

    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    run([args.emulator, os.path.abspath(args.dump)], cwd=args.work, timeout=300)
    with open(os.path.join(args.work, "manifest.json"), encoding="utf-8") as stream:
        manifest = json.load(stream)

    vertex_glsl, vertex_reflection = translate(os.path.join(args.shaders, "color_wheel_vs.hlsl"), "vert", args.work)
    pixel_glsl, pixel_reflection = translate(os.path.join(args.shaders, "color_wheel_ps.hlsl"), "frag", args.work)
    vertex_block, vertex_faults = check_layout(vertex_reflection, manifest["vertexConstants"], "vertex constants")
    pixel_block, pixel_faults = check_layout(pixel_reflection, manifest["pixelConstants"], "pixel constants")
    if vertex_faults or pixel_faults:
        sys.exit("\n".join(vertex_faults + pixel_faults))

    # Versioned library names: the unversioned ones come only with the -dev packages.
    context = moderngl.create_standalone_context(backend="egl", libgl="libGL.so.1", libegl="libEGL.so.1")
    print(f"OpenGL: {context.info['GL_RENDERER']}, {context.info['GL_VERSION']}")
    gl = ctypes.CDLL("libGL.so.1")
    program = context.program(vertex_shader=vertex_glsl, fragment_shader=pixel_glsl)

    # Direct3D gives each stage its own constant slot 0; OpenGL's uniform block bindings are shared.
    program[vertex_block["name"]].binding = 0
    program[pixel_block["name"]].binding = 1
    # spirv-cross combines each texture with the sampler it is read with; the unit is the texture's
    # register (t0 the lookup, t1 the hue ring).
    units = {image["name"]: image["binding"] for image in pixel_reflection["separate_images"]}
    for uniform in program:
        for image, unit in units.items():
            if uniform.startswith(f"SPIRV_Cross_Combined{image}"):
                program[uniform].value = unit

    ring_values = floats(os.path.join(args.work, manifest["hueRing"]))
    hue_ring = Texture1D(gl, GL_RGBA32F, GL_RGBA, ring_values, len(ring_values) // 4)
    vertex_uniforms = context.buffer(reserve=manifest["vertexConstants"]["size"])
    pixel_uniforms = context.buffer(reserve=manifest["pixelConstants"]["size"])
    quad = context.buffer(reserve=4 * manifest["vertexStride"])
    # The input layout: POSITION at 0, TEXCOORD at 8, both R32G32_FLOAT.
    vertex_array = context.vertex_array(program, [(quad, "2f 2f", "input_position", "input_texcoord")])

    failures = []
    for case in manifest["cases"]:
        width, height = case["width"], case["height"]
        target = context.texture((width, height), 4, dtype="f1")
        framebuffer = context.framebuffer(color_attachments=[target])
        framebuffer.use()
        framebuffer.clear(0.0, 0.0, 0.0, 0.0)
        context.viewport = (0, 0, width, height)
        # Premultiplied "over", as the picker's blend state.
        context.enable(moderngl.BLEND)
        context.blend_func = moderngl.ONE, moderngl.ONE_MINUS_SRC_ALPHA
        context.blend_equation = moderngl.FUNC_ADD
        for draw in case["draws"]:
            pixel_uniforms.write(read(args.work, draw["pixelConstants"]))
            vertex_uniforms.write(read(args.work, draw["vertexConstants"]))
            quad.write(read(args.work, draw["quad"]))
            vertex_uniforms.bind_to_uniform_block(0)
            pixel_uniforms.bind_to_uniform_block(1)
            lookup = None
            if draw["lut"]:
                samples = floats(os.path.join(args.work, draw["lut"]))
                lookup = Texture1D(gl, GL_R32F, GL_RED, samples, len(samples))
                lookup.bind(units["cmaxLut"])
            else:
                unbind_1d(gl, units["cmaxLut"])
            hue_ring.bind(units["chromaHueRing"])
            vertex_array.render(moderngl.TRIANGLE_STRIP, vertices=4)
            if lookup:
                lookup.release()
        context.finish()

        # OpenGL's rows run bottom-up and its bytes are RGBA; the CPU field is top-down BGRA.
        shader = numpy.frombuffer(framebuffer.read(components=4, dtype="f1"), dtype=numpy.uint8)
        shader = shader.reshape(height, width, 4)[::-1, :, [2, 1, 0, 3]].astype(numpy.int16)
        cpu = numpy.frombuffer(read(args.work, case["field"]), dtype=numpy.uint8)
        cpu = cpu.reshape(height, width, 4).astype(numpy.int16)
        # Every pixel, the antialiased edges and the transparent outside included; the opaque ones
        # are the colours a pick there gives.
        difference = numpy.abs(shader - cpu).max(axis=2)
        wrong = difference > 1
        opaque = int((cpu[:, :, 3] == 255).sum())
        summary = f"{case['name']}: {width * height} pixels compared, {opaque} opaque"
        if "bridgePixels" in case:
            summary += f", {case['bridgePixels']} drawn by a bridge"
        print(f"{summary}; largest difference {int(difference.max())}, {int(wrong.sum())} beyond one step")
        if opaque < width * height // 5:
            failures.append(f"{case['name']}: only {opaque} opaque pixels")
        if case.get("bridgePixels", 100) < 100:
            failures.append(f"{case['name']}: only {case['bridgePixels']} pixels of a bridge to compare")
        for y, x in list(zip(*numpy.nonzero(wrong)))[:10]:
            failures.append(f"{case['name']} at {x},{y}: shader BGRA {shader[y, x].tolist()}, "
                            f"CPU {cpu[y, x].tolist()}")
        framebuffer.release()
        target.release()

    hue_ring.release()
    if failures:
        sys.exit("\n".join(failures))


if __name__ == "__main__":
    main()
