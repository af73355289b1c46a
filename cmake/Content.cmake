# Staging of the embedded default content. The content storage tree is copied into the build tree at build
# time and its catalogue is generated there from the hand-written manifest, with every bundle's size and
# SHA-256 taken from the staged bytes, so the staged catalogue can never disagree with what it describes.
#
#   companion_stage_content(SOURCE_DIR <content/storage> DEST_DIR <build>/content/storage
#                           [APP_SOURCE_DIR <content/app> APP_DEST_DIR <build>/content/app]
#                           [TARGET <name, default companion_content>]
#                           [OVERLAY_DIR <generated tree> OVERLAY_STAMP <file the generator touches>])
#
# The target is part of ALL; it reruns when any file of either tree changes, appears or goes.
set(COMPANION_STAGE_CONTENT_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/StageContent.cmake")

function(companion_stage_content)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "SOURCE_DIR;DEST_DIR;APP_SOURCE_DIR;APP_DEST_DIR;TARGET;OVERLAY_DIR;OVERLAY_STAMP" "")
  if(NOT ARG_SOURCE_DIR OR NOT ARG_DEST_DIR)
    message(FATAL_ERROR "companion_stage_content needs SOURCE_DIR and DEST_DIR")
  endif()
  if(NOT ARG_TARGET)
    set(ARG_TARGET companion_content)
  endif()
  file(GLOB_RECURSE inputs CONFIGURE_DEPENDS LIST_DIRECTORIES false "${ARG_SOURCE_DIR}/*")
  set(overlay_args "")
  if(ARG_OVERLAY_DIR)
    set(overlay_args "-DOVERLAY_DIR=${ARG_OVERLAY_DIR}")
    list(APPEND inputs "${ARG_OVERLAY_STAMP}")
  endif()
  set(commands
      COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${ARG_SOURCE_DIR}" "-DDEST_DIR=${ARG_DEST_DIR}" ${overlay_args}
              -P "${COMPANION_STAGE_CONTENT_SCRIPT}")
  if(ARG_APP_SOURCE_DIR AND ARG_APP_DEST_DIR)
    file(GLOB_RECURSE app_inputs CONFIGURE_DEPENDS LIST_DIRECTORIES false "${ARG_APP_SOURCE_DIR}/*")
    list(APPEND inputs ${app_inputs})
    list(APPEND commands
         COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${ARG_APP_SOURCE_DIR}" "-DDEST_DIR=${ARG_APP_DEST_DIR}"
                 -DWITH_CATALOGS=OFF -P "${COMPANION_STAGE_CONTENT_SCRIPT}")
  endif()
  # A file holding the list of inputs, rewritten only when the list changes: adding or removing a file
  # reruns the staging even when no remaining file changed.
  set(input_list "${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}-inputs.txt")
  set(listed_inputs ${inputs})
  list(REMOVE_ITEM listed_inputs "${ARG_OVERLAY_STAMP}")
  list(JOIN listed_inputs "\n" inputs_text)
  file(CONFIGURE OUTPUT "${input_list}" CONTENT "${inputs_text}\n" @ONLY)
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}.stamp")
  add_custom_command(
    OUTPUT "${stamp}"
    ${commands}
    COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
    DEPENDS ${inputs} "${input_list}" "${COMPANION_STAGE_CONTENT_SCRIPT}"
    COMMENT "Staging content and generating its catalogue"
    VERBATIM)
  add_custom_target(${ARG_TARGET} ALL DEPENDS "${stamp}")
endfunction()

# The project's own content: content/storage (served as the content storage) and content/app (the app's
# read-only asset folder) under <build>/content.
if(EXISTS "${PROJECT_SOURCE_DIR}/content/storage")
  set(COMPANION_STAGED_STORAGE_DIR "${PROJECT_BINARY_DIR}/content/storage")
  set(COMPANION_STAGED_APP_DIR "${PROJECT_BINARY_DIR}/content/app")
  set(app_args "")
  if(EXISTS "${PROJECT_SOURCE_DIR}/content/app")
    set(app_args APP_SOURCE_DIR "${PROJECT_SOURCE_DIR}/content/app"
                 APP_DEST_DIR "${COMPANION_STAGED_APP_DIR}")
  endif()
  # Meshes and face pictures built from primitives by tools/content-gen, staged over content/storage.
  add_executable(companion-content-gen "${PROJECT_SOURCE_DIR}/tools/content-gen/main.cpp")
  target_include_directories(companion-content-gen PRIVATE /usr/include/stb)
  target_link_libraries(companion-content-gen PRIVATE nlohmann_json::nlohmann_json)
  set(COMPANION_GENERATED_STORAGE_DIR "${PROJECT_BINARY_DIR}/content-gen/storage")
  set(generated_stamp "${PROJECT_BINARY_DIR}/content-gen.stamp")
  add_custom_command(
    OUTPUT "${generated_stamp}"
    COMMAND companion-content-gen "${COMPANION_GENERATED_STORAGE_DIR}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${generated_stamp}"
    DEPENDS companion-content-gen
    COMMENT "Generating meshes and face pictures"
    VERBATIM)
  companion_stage_content(SOURCE_DIR "${PROJECT_SOURCE_DIR}/content/storage"
                          DEST_DIR "${COMPANION_STAGED_STORAGE_DIR}" ${app_args}
                          OVERLAY_DIR "${COMPANION_GENERATED_STORAGE_DIR}" OVERLAY_STAMP "${generated_stamp}")
  unset(app_args)
endif()
