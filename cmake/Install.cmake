# What `cmake --install` lays down and how `cpack -G DEB` packs it: the three programs, the
# desktop entry with its icon, the manual pages and the documentation.
include(GNUInstallDirs)
find_program(QUILLON_GZIP gzip REQUIRED)

if(QUILLON_WITH_QT)
    set(quillon_programs quillon-cli quillon-unit-sim)
    if(TARGET quillon)
        list(PREPEND quillon_programs quillon)
    endif()
    install(TARGETS ${quillon_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

    # Debian wants manual pages gzipped, and without a time stamp so that a rebuild gives
    # the same package.
    set(quillon_man_pages quillon-cli.1 quillon-unit-sim.1)
    if(TARGET quillon)
        list(APPEND quillon_man_pages quillon.1)
    endif()
    set(quillon_man_pages_gz "")
    foreach(page IN LISTS quillon_man_pages)
        # The page's header names the project's version.
        set(page_copy ${PROJECT_BINARY_DIR}/man/${page})
        configure_file(${PROJECT_SOURCE_DIR}/docs/man/${page} ${page_copy} @ONLY)
        add_custom_command(OUTPUT ${page_copy}.gz
                           COMMAND ${QUILLON_GZIP} -9nkf ${page_copy}
                           DEPENDS ${page_copy}
                           VERBATIM)
        list(APPEND quillon_man_pages_gz ${page_copy}.gz)
    endforeach()
    add_custom_target(quillon_man_pages ALL DEPENDS ${quillon_man_pages_gz})
    install(FILES ${quillon_man_pages_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

if(TARGET quillon)
    install(FILES ${PROJECT_SOURCE_DIR}/app/resources/quillon.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${PROJECT_SOURCE_DIR}/app/resources/quillon.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

file(GLOB quillon_doc_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md
     ${PROJECT_SOURCE_DIR}/docs/*.schema.json)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${quillon_doc_pages}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# Every Debian package carries its copyright and its changelog, gzipped without a time stamp.
# The version has no Debian revision (the package is native), so the changelog is
# changelog.gz: changelog.Debian.gz belongs to a package made from someone else's sources.
set(quillon_changelog_gz ${PROJECT_BINARY_DIR}/debian/changelog.gz)
add_custom_command(OUTPUT ${quillon_changelog_gz}
                   COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/cmake/debian/changelog
                           ${PROJECT_BINARY_DIR}/debian/changelog
                   COMMAND ${QUILLON_GZIP} -9nf ${PROJECT_BINARY_DIR}/debian/changelog
                   DEPENDS ${PROJECT_SOURCE_DIR}/cmake/debian/changelog
                   VERBATIM)
add_custom_target(quillon_changelog ALL DEPENDS ${quillon_changelog_gz})
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${quillon_changelog_gz}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(QUILLON_BUILD_TESTS AND QUILLON_WITH_QT)
    # Installs this build into a scratch prefix, so it needs the programs built first.
    add_test(NAME install_layout
             COMMAND ${CMAKE_COMMAND}
                     -DBUILD_DIR=${PROJECT_BINARY_DIR}
                     -DPREFIX=${PROJECT_BINARY_DIR}/tests/install/prefix
                     -DBINDIR=${CMAKE_INSTALL_BINDIR}
                     -DDATADIR=${CMAKE_INSTALL_DATADIR}
                     -DMANDIR=${CMAKE_INSTALL_MANDIR}
                     -DDOCDIR=${CMAKE_INSTALL_DOCDIR}
                     -DWITH_GUI=$<TARGET_EXISTS:quillon>
                     -P ${PROJECT_SOURCE_DIR}/tests/install/check_install.cmake)
    set_tests_properties(install_layout PROPERTIES TIMEOUT 60)
endif()

set(CPACK_PACKAGE_NAME quillon)
set(CPACK_PACKAGE_VENDOR "Quillon")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quillon maintainers <maintainers@quillon.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "flash loader and script runner for controllers on RS-232 or TCP")
set(CPACK_PACKAGE_DESCRIPTION
    "Quillon loads files into the flash memory of a controller and drives it\n\
through a prepared script (.sld), over RS-232 or over TCP. Besides the\n\
desktop tool (quillon) it has quillon-cli, a headless runner for production\n\
lines and CI, and quillon-unit-sim, a simulated unit on a pseudo-terminal or\n\
on TCP to try a script without hardware.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The linked libraries alone leave out the plugin that lets Qt open a window at all.
if(TARGET quillon)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
endif()

include(CPack)
