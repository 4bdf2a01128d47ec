# Every binary linked with the start-up order (cmake/startup.order) links again when the order changes: the
# linker reads the file, but nothing else tells the build that the binaries depend on it.
function(vor_link_after_startup_order dir)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(kind ${target} TYPE)
    if(kind MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
      set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${VOR_STARTUP_ORDER}")
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    vor_link_after_startup_order("${subdir}")
  endforeach()
endfunction()

vor_link_after_startup_order("${PROJECT_SOURCE_DIR}")
