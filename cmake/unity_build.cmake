# A fresh configure from tools/ builds each target in unity batches, which about halves a cold build
# on two cores. These files keep file-local helpers under a name another file of their target also
# uses, so they are compiled on their own.
set(BRISEL_UNITY_SEPARATE_SOURCES
  native/app/operation_error_window.cpp
  native/color_picker/color_picker_geometry.cpp
  native/document_toolbar/document_toolbar_placement.cpp
  native/document_toolbar/document_toolbar_timer_popup.cpp
  native/input/global_input_event_ring.cpp
  native/input/global_input_key_routing.cpp
  native/input/global_input_pointer_routing.cpp
  native/palettes/brush_mode_palette_window.cpp
  native/palettes/brush_palette_window.cpp
  native/palettes/command_palette_function_menu.cpp
  native/palettes/command_palette_window.cpp
  native/palettes/palette_center_icon.cpp
  native/photoshop_icons/svg_document.cpp
  native/photoshop_icons/svg_scene.cpp
  native/settings_window/settings_rows.cpp
  native/settings_window/settings_window_proc.cpp
  native/settings_window/settings_window_sync.cpp
  recording_addon/ffmpeg_process.cpp
  recording_addon/image_container_reader.cpp
  recording_addon/video_pixel_sources.cpp
  recording_addon/wic_support.cpp
  tests/bridge/incoming_messages_test.cpp
  tests/bridge/state_read_scheduler_test.cpp
  tests/color_picker/color_slider_window_test.cpp
  tests/palettes/brush_palette_persistence_test.cpp
  tests/palettes/brush_palette_window_test.cpp
  tests/palettes/command_palette_window_test.cpp
  tests/stand_ins/photoshop_host/plugin_commands.cpp
  tests/update/deferred_version_store_test.cpp
  native/input/slider_hud_cursor_window.cpp
)
foreach(source IN LISTS BRISEL_UNITY_SEPARATE_SOURCES)
  get_filename_component(folder ${CMAKE_SOURCE_DIR}/${source} DIRECTORY)
  if(EXISTS ${folder}/CMakeLists.txt)
    set_source_files_properties(${CMAKE_SOURCE_DIR}/${source} DIRECTORY ${folder}
      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endforeach()

# Generated: the icon data alone is a large translation unit.
set_source_files_properties(${CMAKE_BINARY_DIR}/native/photoshop_icons/hud_icon_assets.cpp
  DIRECTORY ${CMAKE_SOURCE_DIR}/native/photoshop_icons PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
