# Install rules and Debian packages.
#
#   cmake --install build/release --prefix /usr           the programs, data, docs, man pages
#   (cd build/release && cpack -G DEB)                   lumora-ar_<v>_<arch>.deb and
#                                                        lumora-content-server_<v>_<arch>.deb
#
# Three components, one package each: `lumora-ar` (the app runner and the three makers),
# `lumora-ar-demo` (the demo tenant, scenarios and sounds under share/lumora-ar, found at run time
# beside the program; no programs, architecture-independent) and `lumora-content-server` (the
# server, its systemd unit and /etc/default/lumora-content-server). The server depends on the
# demo's data only, never on the app and the libraries the app links (GLFW, SDL2, EGL, FFmpeg).

set(LUMORA_DATADIR ${CMAKE_INSTALL_DATADIR}/lumora-ar)
set(LUMORA_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/lumora-ar)

install(TARGETS lumora lumora-make-bundle lumora-make-device-database lumora-make-camera-feed
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT lumora-ar)
install(TARGETS lumora-content-server
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT lumora-content-server)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/demo/tenant ${PROJECT_SOURCE_DIR}/demo/scenarios
  ${PROJECT_SOURCE_DIR}/demo/sounds
  DESTINATION ${LUMORA_DATADIR} COMPONENT lumora-ar-demo PATTERN make_sounds EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  DESTINATION ${LUMORA_DOCDIR} COMPONENT lumora-ar)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${LUMORA_DOCDIR}
  COMPONENT lumora-ar PATTERN "man" EXCLUDE)

# Man pages: written once in scdoc's Markdown-like form (docs/man/*.1.scd), made at build time.
find_program(SCDOC scdoc REQUIRED)
set(man_pages "")
foreach(page lumora lumora-content-server lumora-make-bundle lumora-make-device-database
    lumora-make-camera-feed)
  set(source ${PROJECT_SOURCE_DIR}/docs/man/${page}.1.scd)
  set(output ${PROJECT_BINARY_DIR}/man/${page}.1)
  # Installed compressed, as Debian's policy asks (gzip -9n: no name or time stamp inside).
  add_custom_command(OUTPUT ${output} ${output}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${SCDOC} < ${source} > ${output}
    COMMAND gzip -9nc ${output} > ${output}.gz
    DEPENDS ${source} VERBATIM)
  list(APPEND man_pages ${output} ${output}.gz)
  if(page STREQUAL "lumora-content-server")
    set(component lumora-content-server)
  else()
    set(component lumora-ar)
  endif()
  install(FILES ${output}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endforeach()

# Each package's copyright file and Debian changelog (compressed), in its own doc folder.
set(LUMORA_RELEASE_DATE "Sat, 02 Jan 2027 00:00:00 +0000")
foreach(LUMORA_PACKAGE lumora-ar lumora-ar-demo lumora-content-server)
  set(changelog ${PROJECT_BINARY_DIR}/packaging/${LUMORA_PACKAGE}/changelog)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${changelog} @ONLY)
  add_custom_command(OUTPUT ${changelog}.gz
    COMMAND gzip -9nc ${changelog} > ${changelog}.gz
    DEPENDS ${changelog} VERBATIM)
  list(APPEND man_pages ${changelog}.gz)
  install(FILES ${changelog}.gz ${PROJECT_SOURCE_DIR}/packaging/copyright
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${LUMORA_PACKAGE} COMPONENT ${LUMORA_PACKAGE})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_pages})

# The content server as a system service.
set(LUMORA_SYSTEMD_UNITDIR lib/systemd/system CACHE STRING "Where the systemd unit is installed")
configure_file(${PROJECT_SOURCE_DIR}/packaging/lumora-content-server.service
  ${PROJECT_BINARY_DIR}/packaging/lumora-content-server.service @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/lumora-content-server.service
  DESTINATION ${LUMORA_SYSTEMD_UNITDIR} COMPONENT lumora-content-server)
# The service's options: a conffile, kept as the admin edits it across upgrades.
configure_file(${PROJECT_SOURCE_DIR}/packaging/lumora-content-server.default
  ${PROJECT_BINARY_DIR}/packaging/lumora-content-server.default @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/deb/lumora-content-server/conffiles.in
  ${PROJECT_BINARY_DIR}/packaging/conffiles @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/lumora-content-server.default
  DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/default RENAME lumora-content-server
  COMPONENT lumora-content-server)

# Debian packages.
set(CPACK_GENERATOR DEB)
# The packages lay the files out where this build's prefix says (the release preset: /usr), so
# the systemd unit's paths hold.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGE_NAME lumora-ar)
set(CPACK_PACKAGE_VENDOR "Lumora AR")
set(CPACK_PACKAGE_CONTACT "Lumora AR maintainers <maintainers@lumora-ar.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# No package-wide summary: CPack would put it before each package's own synopsis below.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL lumora-ar lumora-ar-demo lumora-content-server)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# Library dependencies from the programs themselves (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs are shipped without their symbol tables, as Debian's policy asks.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_LUMORA-AR_PACKAGE_NAME lumora-ar)
# The libraries lumora loads on first use (lumora_lazy_library) are not seen by dpkg-shlibdeps.
get_property(lazy_packages GLOBAL PROPERTY LUMORA_LAZY_PACKAGES)
list(REMOVE_DUPLICATES lazy_packages)
list(JOIN lazy_packages ", " lazy_depends)
set(CPACK_DEBIAN_LUMORA-AR_PACKAGE_DEPENDS "lumora-ar-demo (= ${PROJECT_VERSION})")
if(lazy_depends)
  string(APPEND CPACK_DEBIAN_LUMORA-AR_PACKAGE_DEPENDS ", ${lazy_depends}")
endif()
set(CPACK_DEBIAN_LUMORA-AR-DEMO_PACKAGE_NAME lumora-ar-demo)
set(CPACK_DEBIAN_LUMORA-AR-DEMO_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_LUMORA-AR-DEMO_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_LUMORA-AR-DEMO_DESCRIPTION
  "Lumora AR demo tenant, scenarios and sounds\nThe demo tenant's content folder (markers, videos, bundles, device database),\nthe reader scenarios lumora plays and the app's sounds.")
set(CPACK_DEBIAN_LUMORA-AR_DESCRIPTION
  "Augmented-reality companion to printed textbooks\nlumora runs the Lumora AR app through scenarios of reader actions and plays\nthe demo tenant against an in-process content server over HTTPS.")
set(CPACK_DEBIAN_LUMORA-CONTENT-SERVER_PACKAGE_NAME lumora-content-server)
# init-system-helpers: deb-systemd-helper and deb-systemd-invoke for the maintainer scripts.
set(CPACK_DEBIAN_LUMORA-CONTENT-SERVER_PACKAGE_DEPENDS
  "lumora-ar-demo (= ${PROJECT_VERSION}), init-system-helpers (>= 1.52)")
# The dashboard's page previews run the reader's app; without it the server serves all the same.
set(CPACK_DEBIAN_LUMORA-CONTENT-SERVER_PACKAGE_SUGGESTS "lumora-ar (= ${PROJECT_VERSION})")
# Enable and start the unit on install, stop it on removal, the way debhelper's
# dh_installsystemd would (packaging/deb/lumora-content-server/); scripts get mode 0755.
set(CPACK_DEBIAN_LUMORA-CONTENT-SERVER_PACKAGE_CONTROL_EXTRA
  ${PROJECT_BINARY_DIR}/packaging/conffiles
  ${PROJECT_SOURCE_DIR}/packaging/deb/lumora-content-server/postinst
  ${PROJECT_SOURCE_DIR}/packaging/deb/lumora-content-server/prerm
  ${PROJECT_SOURCE_DIR}/packaging/deb/lumora-content-server/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_DEBIAN_LUMORA-CONTENT-SERVER_DESCRIPTION
  "Lumora AR content server\nServes a tenant's content folder, rebrand share and account service over\nHTTPS; the packaged systemd unit serves the demo tenant.")
include(CPack)

# The desktop app's launcher entry and icon (packaging/).
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lumora.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT lumora-ar)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lumora.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT lumora-ar)
