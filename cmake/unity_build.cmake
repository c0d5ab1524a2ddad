# A fresh configure from tools/ builds each target in unity batches, which about halves a cold build
# on two cores. A batch joins the anonymous namespaces and static names of its sources, so a build
# step fails when two sources of one target define the same file-local name (cmake/file_local_names.py).

# Generated: the icon data alone is a large translation unit.
set_source_files_properties(${CMAKE_BINARY_DIR}/native/photoshop_icons/hud_icon_assets.cpp
  DIRECTORY ${CMAKE_SOURCE_DIR}/native/photoshop_icons PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

function(brisel_collect_targets directory out)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(children DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    brisel_collect_targets(${child} child_targets)
    list(APPEND targets ${child_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

brisel_collect_targets(${CMAKE_SOURCE_DIR} brisel_all_targets)
set(brisel_listing "")
set(brisel_checked_sources "")
foreach(target IN LISTS brisel_all_targets)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
    continue()
  endif()
  get_target_property(source_dir ${target} SOURCE_DIR)
  cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${source_dir}" NORMALIZE inside)
  if(NOT inside)
    continue()  # GoogleTest, built from Debian's source
  endif()
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE path)
    cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${path}" NORMALIZE in_tree)
    cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${path}" NORMALIZE generated)
    if(in_tree AND NOT generated)
      string(APPEND brisel_listing "${target}\t${path}\n")
      list(APPEND brisel_checked_sources ${path})
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES brisel_checked_sources)
set(brisel_listing_file ${CMAKE_BINARY_DIR}/file_local_names.txt)
file(CONFIGURE OUTPUT ${brisel_listing_file} CONTENT "${brisel_listing}")
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/file_local_names.stamp
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/cmake/file_local_names.py
          ${brisel_listing_file} ${CMAKE_BINARY_DIR}/file_local_names.stamp
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/file_local_names.py ${brisel_listing_file} ${brisel_checked_sources}
  COMMENT "Checking that no two sources of a target share a file-local name"
  VERBATIM)
add_custom_target(brisel_file_local_names ALL DEPENDS ${CMAKE_BINARY_DIR}/file_local_names.stamp)
