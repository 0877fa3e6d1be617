# Installs the build into a scratch prefix and checks what a packager and a desktop rely on:
# every file in its place, the installed programs start, and the desktop entry names a
# program and an icon that were installed.
#
# cmake -DBUILD_DIR=... -DPREFIX=... -DBINDIR=bin -DDATADIR=share -DMANDIR=share/man
#       -DDOCDIR=share/doc/quillon -DWITH_GUI=0|1 -P check_install.cmake

foreach(required BUILD_DIR PREFIX BINDIR DATADIR MANDIR DOCDIR WITH_GUI)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "check_install.cmake needs -D${required}=...")
    endif()
endforeach()

set(failures "")
macro(fail text)
    string(APPEND failures "\n  ${text}")
endmacro()

# A prefix left from an earlier run would hide a file that is no longer installed.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE install_status OUTPUT_VARIABLE install_log
                ERROR_VARIABLE install_log)
if(NOT install_status EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${install_status}):\n${install_log}")
endif()

set(expected_files
    ${BINDIR}/quillon-cli
    ${BINDIR}/quillon-unit-sim
    ${MANDIR}/man1/quillon-cli.1.gz
    ${MANDIR}/man1/quillon-unit-sim.1.gz
    ${DOCDIR}/README.md
    ${DOCDIR}/copyright
    ${DOCDIR}/changelog.gz
    ${DOCDIR}/architecture.md
    ${DOCDIR}/scripts.md
    ${DOCDIR}/run-report.md
    ${DOCDIR}/run-report.schema.json
    ${DOCDIR}/production.md
    ${DOCDIR}/gang-report.schema.json
    ${DOCDIR}/station-log.schema.json
    ${DOCDIR}/performance.md
    ${DOCDIR}/examples/demo.sld
    ${DOCDIR}/examples/demo-firmware.bin)
if(WITH_GUI)
    list(APPEND expected_files
         ${BINDIR}/quillon
         ${MANDIR}/man1/quillon.1.gz
         ${DATADIR}/applications/quillon.desktop
         ${DATADIR}/icons/hicolor/scalable/apps/quillon.svg)
endif()
foreach(file IN LISTS expected_files)
    if(NOT EXISTS ${PREFIX}/${file})
        fail("not installed: ${file}")
    endif()
endforeach()

# Each program's --help must run from the prefix and be that program's own text: a swapped
# or stale binary would still exit 0.
foreach(case "quillon-cli|usage: quillon-cli" "quillon-unit-sim|Usage: quillon-unit-sim")
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 program)
    list(GET case 1 first_words)
    set(path ${PREFIX}/${BINDIR}/${program})
    if(NOT EXISTS ${path})
        continue()
    endif()
    execute_process(COMMAND ${path} --help RESULT_VARIABLE status OUTPUT_VARIABLE out
                    ERROR_VARIABLE err TIMEOUT 20)
    if(NOT status EQUAL 0)
        fail("${program} --help ended with ${status}: ${err}")
    endif()
    string(FIND "${out}${err}" "${first_words}" at)
    if(NOT at EQUAL 0)
        fail("${program} --help does not begin with \"${first_words}\":\n${out}${err}")
    endif()
endforeach()

# The manual pages are meant to match --help: every option --help names must be documented.
find_program(gzip gzip REQUIRED)
foreach(program quillon-cli quillon-unit-sim)
    set(path ${PREFIX}/${BINDIR}/${program})
    set(page ${PREFIX}/${MANDIR}/man1/${program}.1.gz)
    if(NOT EXISTS ${path} OR NOT EXISTS ${page})
        continue()
    endif()
    execute_process(COMMAND ${path} --help OUTPUT_VARIABLE help ERROR_VARIABLE help
                    TIMEOUT 20)
    execute_process(COMMAND ${gzip} -dc ${page} RESULT_VARIABLE status OUTPUT_VARIABLE roff)
    if(NOT status EQUAL 0)
        fail("${program}.1.gz is not a gzip file")
        continue()
    endif()
    # roff writes a hyphen as \-; compare on the plain text.
    string(REPLACE "\\-" "-" roff "${roff}")
    string(REGEX MATCHALL "--[a-z][a-z-]*" options "${help}")
    list(REMOVE_DUPLICATES options)
    foreach(option IN LISTS options)
        string(FIND "${roff}" "${option}" at)
        if(at EQUAL -1)
            fail("${program}.1 does not document ${option}")
        endif()
    endforeach()
endforeach()

if(WITH_GUI AND EXISTS ${PREFIX}/${DATADIR}/applications/quillon.desktop)
    set(entry ${PREFIX}/${DATADIR}/applications/quillon.desktop)
    file(STRINGS ${entry} exec_lines REGEX "^Exec=")
    file(STRINGS ${entry} icon_lines REGEX "^Icon=")
    if(NOT exec_lines STREQUAL "Exec=quillon")
        fail("quillon.desktop: expected Exec=quillon, found '${exec_lines}'")
    endif()
    if(NOT icon_lines STREQUAL "Icon=quillon")
        fail("quillon.desktop: expected Icon=quillon, found '${icon_lines}'")
    endif()
    find_program(desktop_file_validate desktop-file-validate)
    if(desktop_file_validate)
        execute_process(COMMAND ${desktop_file_validate} ${entry}
                        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
        # Hints are advice about menus; errors and warnings break the entry somewhere.
        string(REGEX MATCH "(error|warning): " complaint "${out}")
        if(NOT status EQUAL 0 OR complaint)
            fail("desktop-file-validate quillon.desktop:\n${out}")
        endif()
    endif()
endif()

if(NOT failures STREQUAL "")
    message(FATAL_ERROR "The installed tree in ${PREFIX} is not right:${failures}")
endif()
