# The install tree: the program, its privileged update helper, the local service, and the marker
# file that tells the updater the folder is ours alone. `cmake --install build --prefix <tree>` stages one for
# packaging; tests stage their own with quorvane_stage_install_tree. A build folder never
# carries the marker, so a development build is never replaced by an update.
set(QUORVANE_WRITE_MARKER ${CMAKE_SOURCE_DIR}/packaging/write-install-marker)

install(PROGRAMS $<TARGET_FILE:quorvane> $<TARGET_FILE:quorvane-install-helper>
  $<TARGET_FILE:quorvane-local-service> DESTINATION .)
install(CODE "execute_process(COMMAND ${QUORVANE_WRITE_MARKER} \"\${CMAKE_INSTALL_PREFIX}\"
  ${QUORVANE_VERSION} COMMAND_ERROR_IS_FATAL ANY)")

# Stages <dir> as an install tree of `program` (installed as "quorvane") at `version`.
function(quorvane_stage_install_tree name)
  cmake_parse_arguments(arg "" "PROGRAM;VERSION;DIR" "" ${ARGN})
  add_custom_command(
    OUTPUT ${arg_DIR}/quorvane-install-tree
    COMMAND ${CMAKE_COMMAND} -E make_directory ${arg_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${arg_PROGRAM}> ${arg_DIR}/quorvane
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:quorvane-install-helper> ${arg_DIR}
    COMMAND ${QUORVANE_WRITE_MARKER} ${arg_DIR} ${arg_VERSION}
    DEPENDS ${arg_PROGRAM} quorvane-install-helper ${QUORVANE_WRITE_MARKER}
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${arg_DIR}/quorvane-install-tree)
endfunction()
