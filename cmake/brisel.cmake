# Shared build settings for every Brisel target.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# Python 3 runs a build step that reads the sources (cmake/file_local_names.py).
find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_Interpreter_FOUND)
  message(FATAL_ERROR "Python 3 is missing (Debian: python3): the build checks with it that no two sources "
                      "of a target define the same file-local name.")
endif()

# nlohmann-json: the cross build must not see the host's /usr/include, so the header tree is copied.
set(BRISEL_THIRD_PARTY_INCLUDE ${CMAKE_BINARY_DIR}/third_party/include)
if(NOT EXISTS ${BRISEL_THIRD_PARTY_INCLUDE}/nlohmann/json.hpp)
  if(EXISTS /usr/include/nlohmann/json.hpp)
    file(COPY /usr/include/nlohmann DESTINATION ${BRISEL_THIRD_PARTY_INCLUDE})
  else()
    find_package(nlohmann_json 3.11 REQUIRED)
  endif()
endif()
# The copy leaves out the header's string literal operators (_json, _json_pointer), which this code
# never uses: being inline functions, they make every translation unit that sees the header
# instantiate the whole parser, about three seconds of compile time each. Written only when it
# changes, so configuring again rebuilds nothing.
if(EXISTS /usr/include/nlohmann/json.hpp)
  file(READ /usr/include/nlohmann/json.hpp brisel_json_text)
  string(FIND "${brisel_json_text}" "inline namespace literals\n{\ninline namespace json_literals" brisel_literals_begin)
  string(FIND "${brisel_json_text}" "}  // namespace literals" brisel_literals_end)
  if(brisel_literals_begin GREATER 0 AND brisel_literals_end GREATER brisel_literals_begin)
    string(SUBSTRING "${brisel_json_text}" 0 ${brisel_literals_begin} brisel_json_head)
    string(SUBSTRING "${brisel_json_text}" ${brisel_literals_end} -1 brisel_json_tail)
    string(REPLACE "}  // namespace literals" "" brisel_json_tail "${brisel_json_tail}")
    string(REGEX REPLACE "\n#if JSON_USE_GLOBAL_UDLS\n[^#]*#endif" "" brisel_json_tail "${brisel_json_tail}")
    set(brisel_json_text "${brisel_json_head}${brisel_json_tail}")
  endif()
  file(READ ${BRISEL_THIRD_PARTY_INCLUDE}/nlohmann/json.hpp brisel_json_copied)
  if(NOT brisel_json_copied STREQUAL brisel_json_text)
    file(WRITE ${BRISEL_THIRD_PARTY_INCLUDE}/nlohmann/json.hpp "${brisel_json_text}")
  endif()
endif()
add_library(brisel_json INTERFACE)
if(EXISTS ${BRISEL_THIRD_PARTY_INCLUDE}/nlohmann/json.hpp)
  target_include_directories(brisel_json SYSTEM INTERFACE ${BRISEL_THIRD_PARTY_INCLUDE})
else()
  target_link_libraries(brisel_json INTERFACE nlohmann_json::nlohmann_json)
endif()

# Common compile settings: Unicode Win32, Windows 10 API level, warnings, static runtime.
add_library(brisel_options INTERFACE)
target_compile_definitions(brisel_options INTERFACE
  UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00 WINVER=0x0A00 NTDDI_VERSION=0x0A000006)
target_include_directories(brisel_options INTERFACE ${CMAKE_SOURCE_DIR})
if(MSVC)
  target_compile_options(brisel_options INTERFACE /W4 /permissive- /utf-8 /EHsc)
else()
  target_compile_options(brisel_options INTERFACE -Wall -Wextra -Wno-missing-field-initializers -Wno-cast-function-type)
  # Source file names compiled into the program (std::source_location) are taken relative to the tree,
  # so where the tree lies changes nothing in it. ccache cannot see these names in the preprocessed
  # text: with absolute ones, an object it had compiled for a clone elsewhere carried that clone's paths.
  target_compile_options(brisel_options INTERFACE -fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=)
  target_link_options(brisel_options INTERFACE -static -static-libgcc -static-libstdc++)
endif()

# Precompiled headers: <windows.h> and the JSON header dominate every translation unit.
set(BRISEL_PCH_HEADERS
  <windows.h>
  <string>
  <string_view>
  <vector>
  <memory>
  <functional>
  <mutex>
  <nlohmann/json.hpp>)

# Built once and shared: a precompiled header per target cost a full parse of these headers for
# every library, test and benchmark, a large part of a cold build on few cores. GCC accepts the
# shared header wherever the compile options match (the targets' own extra definitions do not
# touch these headers).
add_library(brisel_pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/brisel_pch.cpp)
target_link_libraries(brisel_pch PUBLIC brisel_options brisel_json)
target_precompile_headers(brisel_pch PRIVATE ${BRISEL_PCH_HEADERS})

function(brisel_use_pch target)
  target_precompile_headers(${target} REUSE_FROM brisel_pch)
endfunction()

# The maker's support address: the settings window shows it, and the report launcher when its script
# fails. One setting for both, compiled into each target that shows it.
set(BRISEL_SUPPORT_EMAIL "support@vantrell.com" CACHE STRING "Support address shown by the settings window and the report launcher")
function(brisel_use_support_email target)
  target_compile_definitions(${target} PRIVATE BRISEL_SUPPORT_EMAIL="${BRISEL_SUPPORT_EMAIL}")
endfunction()

# A static library of one module: options, JSON, PCH.
function(brisel_add_library name)
  add_library(${name} STATIC ${ARGN})
  target_link_libraries(${name} PUBLIC brisel_options brisel_json)
  brisel_use_pch(${name})
endfunction()

# A GUI program (wWinMain entry).
function(brisel_add_gui_program name)
  add_executable(${name} WIN32 ${ARGN})
  target_link_libraries(${name} PRIVATE brisel_options brisel_json)
  if(NOT MSVC)
    target_link_options(${name} PRIVATE -municode)
  endif()
endfunction()
