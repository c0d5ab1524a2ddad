# Shared build settings for every Brisel target.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# nlohmann-json: the cross build must not see the host's /usr/include, so the header tree is copied.
set(BRISEL_THIRD_PARTY_INCLUDE ${CMAKE_BINARY_DIR}/third_party/include)
if(NOT EXISTS ${BRISEL_THIRD_PARTY_INCLUDE}/nlohmann/json.hpp)
  if(EXISTS /usr/include/nlohmann/json.hpp)
    file(COPY /usr/include/nlohmann DESTINATION ${BRISEL_THIRD_PARTY_INCLUDE})
  else()
    find_package(nlohmann_json 3.11 REQUIRED)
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

function(brisel_use_pch target)
  target_precompile_headers(${target} PRIVATE ${BRISEL_PCH_HEADERS})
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
