# The Debian package (`make package`, CPack's DEB generator): whatever `cmake --install` installs, under
# /usr, with the copyright and changelog Debian wants beside it. Run-time dependencies on libraries
# come from dpkg-shlibdeps; what it cannot see (data and programs found by name at run time) is
# named here.
include(GNUInstallDirs)
set(ZMB_PKG ${CMAKE_SOURCE_DIR}/resources/package)

install(FILES ${ZMB_PKG}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zembrix)
zmb_gzip(zembrix_changelog ${ZMB_PKG}/changelog ${CMAKE_BINARY_DIR}/share/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/share/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zembrix)

zmb_product_string(ZMB_WEBSITE kProductWebsite)
zmb_product_string(ZMB_EMAIL kProductEmail)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zembrix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "password manager keeping accounts and notes in one encrypted file")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${ZMB_PKG}/description.txt)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Zembrix developers <${ZMB_EMAIL}>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${ZMB_WEBSITE})
# The licence forbids charging for copies, so the package belongs with the non-free software.
set(CPACK_DEBIAN_PACKAGE_SECTION non-free/utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

# The build's binaries keep their debug information; the package's are stripped (no separate debug
# package: the build folder holds the unstripped programs of a release).
set(CPACK_STRIP_FILES ON)
# Modes must not depend on the umask of whoever builds the package.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The interface is Chinese and asks for Noto Sans CJK by name: without a CJK font every text of the
# window is unreadable.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk")
# Loaded or started by name, and the program does without them at some cost: Qt's own buttons and
# dialogs in Chinese; clearing a copied password under Wayland; making the program open .zmb files
# for the current user (the options dialog).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, wl-clipboard, xdg-utils, shared-mime-info")

# Debian packages may not put files under /etc/opt, so the package leaves out Google Chrome's
# all-users manifest (its users add the host from the options, per user). Chromium's manifest under
# /etc is a configuration file: dpkg keeps a copy the administrator changed.
if(ZMB_BROWSER_HOST_MANIFEST)
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/PackageStage.cmake)
  set(ZMB_CONFFILES ${CMAKE_BINARY_DIR}/package/conffiles)
  file(WRITE ${ZMB_CONFFILES} "${ZEMBRIX_CHROMIUM_HOSTS_DIR}/${ZMB_BROWSER_HOST_MANIFEST}\n")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${ZMB_CONFFILES})
endif()

include(CPack)
