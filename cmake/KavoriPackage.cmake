# The dependencies that the installed package's config file must find again: everything
# named in the link interface of the exported targets. A host's find_package(KavoriSDK)
# fails at configure time when one of these imported targets is missing, so the list is
# read from the targets themselves rather than kept by hand.
#
#   kavori_package_dependencies(<out-var> <target>...)
#
# sets <out-var> to the find_dependency()/pkg_check_modules() lines for the config file.
# An imported target the function does not know how to find again stops the configure,
# naming it, instead of producing a package that only fails on a host's machine.
function(kavori_package_dependencies out_var)
  set(lines "")
  set(opencv_components "")
  set(need_threads OFF)
  set(pkgconfig_prefixes "")
  foreach(target IN LISTS ARGN)
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    if(NOT interface)
      continue()
    endif()
    foreach(item IN LISTS interface)
      # Private dependencies of static libraries travel as $<LINK_ONLY:x>.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
      # Links made from another directory come between "::@(dir)" markers.
      if(item MATCHES "^::@")
        continue()
      endif()
      if(item MATCHES "^opencv_(.+)$")
        list(APPEND opencv_components ${CMAKE_MATCH_1})
      elseif(item STREQUAL "Threads::Threads")
        set(need_threads ON)
      elseif(item MATCHES "^PkgConfig::(.+)$")
        list(APPEND pkgconfig_prefixes ${CMAKE_MATCH_1})
      elseif(item MATCHES "::" AND NOT item IN_LIST ARGN)
        message(FATAL_ERROR "${target} exports a link to ${item}, which the package's config file "
                            "cannot find again: teach cmake/KavoriPackage.cmake to find it, or make it PRIVATE.")
      endif()
    endforeach()
  endforeach()

  if(opencv_components)
    list(REMOVE_DUPLICATES opencv_components)
    list(JOIN opencv_components " " components)
    string(APPEND lines "find_dependency(OpenCV COMPONENTS ${components})\n")
  endif()
  if(need_threads)
    string(APPEND lines "find_dependency(Threads)\n")
  endif()
  if(pkgconfig_prefixes)
    list(REMOVE_DUPLICATES pkgconfig_prefixes)
    string(APPEND lines "find_dependency(PkgConfig)\n")
    foreach(prefix IN LISTS pkgconfig_prefixes)
      # pkg_check_modules keeps the arguments it was called with; the modules are what
      # remains after its options.
      set(arguments "${__pkg_config_arguments_${prefix}}")
      if(NOT arguments)
        message(FATAL_ERROR "PkgConfig::${prefix} is exported but no pkg_check_modules(${prefix} ...) call was seen.")
      endif()
      list(REMOVE_ITEM arguments REQUIRED QUIET IMPORTED_TARGET GLOBAL NO_CMAKE_PATH NO_CMAKE_ENVIRONMENT_PATH)
      list(JOIN arguments " " modules)
      string(APPEND lines "pkg_check_modules(${prefix} QUIET IMPORTED_TARGET ${modules})\n"
                          "if(NOT ${prefix}_FOUND)\n"
                          "  set(KavoriSDK_FOUND FALSE)\n"
                          "  set(KavoriSDK_NOT_FOUND_MESSAGE \"pkg-config modules not found: ${modules}\")\n"
                          "  return()\n"
                          "endif()\n")
    endforeach()
  endif()
  set(${out_var} "${lines}" PARENT_SCOPE)
endfunction()
