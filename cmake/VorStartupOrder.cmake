# Each binary with a start-up order of its own (cmake/startup/<target>.order) links with it, and links again
# when it changes: the linker reads the file, but nothing else tells the build that the binary depends on it.
function(vor_link_with_startup_order dir)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    set(order "${VOR_STARTUP_ORDER_DIR}/${target}.order")
    get_target_property(kind ${target} TYPE)
    if(kind MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$" AND EXISTS "${order}")
      target_link_options(${target} PRIVATE -Wl,--symbol-ordering-file=${order} -Wl,--no-warn-symbol-ordering)
      set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${order}")
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    vor_link_with_startup_order("${subdir}")
  endforeach()
endfunction()

# A file added or removed configures again, so the binary it names links with it or without.
file(GLOB VOR_STARTUP_ORDERS CONFIGURE_DEPENDS "${VOR_STARTUP_ORDER_DIR}/*.order")
vor_link_with_startup_order("${PROJECT_SOURCE_DIR}")
