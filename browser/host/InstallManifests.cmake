# Run by `cmake --install` (and by CPack's staging install): writes the hosts' manifests naming the
# host where this installation puts it. The prefix is known only now, since a package installs under
# /usr whatever the build was configured with. Expects ZMB_MANIFEST_STAGE (the configured manifests,
# with the host path left as a token), ZMB_HOST_RELPATH and ZMB_MANIFEST_DIRS (pairs of browser kind
# and folder; an empty folder leaves that browser out).
set(host "${CMAKE_INSTALL_PREFIX}/${ZMB_HOST_RELPATH}")
list(LENGTH ZMB_MANIFEST_DIRS count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET ZMB_MANIFEST_DIRS ${i} kind)
  list(GET ZMB_MANIFEST_DIRS ${j} dir)
  if(dir STREQUAL "-")
    continue()
  endif()
  file(GLOB templates "${ZMB_MANIFEST_STAGE}/${kind}/*.json")
  foreach(template IN LISTS templates)
    get_filename_component(name "${template}" NAME)
    file(READ "${template}" text)
    string(REPLACE "@ZMB_HOST_PATH@" "${host}" text "${text}")
    set(out "${ZMB_MANIFEST_STAGE}/installed/${kind}/${name}")
    file(WRITE "${out}" "${text}")
    file(INSTALL DESTINATION "${dir}" TYPE FILE PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
         FILES "${out}")
  endforeach()
endforeach()
