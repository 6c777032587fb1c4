# Installation and packages of the plug-in. Only the plug-in is installed
# (bin/push-notifications, stripped); the stand-ins and tests are not.
# `cpack` makes a Debian package and a .tar.gz from the same install.

include(GNUInstallDirs)
install(TARGETS push-notifications RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Strip on every install, not only with `cmake --install --strip`: the
# debugging data is most of the file.
install(CODE "
  set(installed \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/push-notifications\")
  execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-all \"\${installed}\" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR \"cannot strip \${installed}\")
  endif()
")

set(CPACK_PACKAGE_NAME push-notifications)
set(CPACK_PACKAGE_VENDOR "Orbit Push Notifications")
set(CPACK_PACKAGE_CONTACT "Orbit Push Notifications <push-notifications@orbit.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "orbit plug-in to send push notifications (orbit pn)")
set(CPACK_PACKAGE_DESCRIPTION "The pn plug-in of the orbit command-line tool sends push notifications, \
one or in bulk, fetches stored messages with their delivery status and \
selects the push service instance to work on.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Linked fully statically by default: no shared library to depend on.
if(PN_FULLY_STATIC)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

# Time stamps come from the last commit (SOURCE_DATE_EPOCH), read when
# cpack runs, so that two runs on one commit give identical packages.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/CPackReproducible.cmake)
set(CPACK_PN_SOURCE_DIR ${PROJECT_SOURCE_DIR})
include(CPack)
