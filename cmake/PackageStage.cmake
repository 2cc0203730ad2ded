# Run by CPack between its staging install and building the package: takes out what Debian packages
# may not ship (files under /etc/opt).
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/etc/opt")
file(GLOB direct LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/etc/opt")
foreach(dir IN LISTS staged direct)
  if(IS_DIRECTORY "${dir}" AND dir MATCHES "/etc/opt$")
    file(REMOVE_RECURSE "${dir}")
  endif()
endforeach()
