# What the package installs beyond the programs (which mv_add_program
# installs): the header and its pkg-config file, the project's icon, the
# documentation, and the Debian package's own files.

install(FILES driver/morvik_vez01.h driver/morvik_vez01_sim.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The library's reference and that of its scripting interface, compressed
# as Debian wants its manual pages.
foreach(page morvik_vez01 morvik_vez01_sim)
  set(manual3 ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.3.gz)
  add_custom_command(
    OUTPUT ${manual3}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/data/man/${page}.3 > ${manual3}
    DEPENDS ${PROJECT_SOURCE_DIR}/data/man/${page}.3
    VERBATIM)
  add_custom_target(${page}_manual3 ALL DEPENDS ${manual3})
  install(FILES ${manual3} DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)
endforeach()

# The pkg-config file finds the header and the private library relative to
# its own folder, so it holds for any installation prefix; it also gives the
# linker the library's folder as RUNPATH, since the loader would not look
# there by itself.
file(RELATIVE_PATH mv_pc_to_prefix "${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig"
     "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/$" "" mv_pc_to_prefix "${mv_pc_to_prefix}")
configure_file(data/morvik_vez01.pc.in morvik_vez01.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/morvik_vez01.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Documentation: the README as installed points only at what is installed
# beside it, in the same layout as in the source tree; the examples with their configurations and C sources.
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES simcard/README.md simcard/builtin.toml
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/simcard)
install(FILES docs/gendemo.png docs/counterdemo.png docs/irqdemo.png
              docs/infodemo.png docs/simcardmonitor.png
              docs/pulseview-recording.png
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(FILES docs/simcardmanager.png docs/simcardmanager-settings.png
              docs/simcardmanager-try.png
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        PATTERN CMakeLists.txt EXCLUDE PATTERN __pycache__ EXCLUDE
        PATTERN .pytest_cache EXCLUDE)
# Debian's machine-readable copyright file and the compressed changelog.
install(FILES data/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
set(mv_changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(
  OUTPUT ${mv_changelog}
  COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/data/debian/changelog > ${mv_changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/data/debian/changelog
  VERBATIM)
add_custom_target(mv_changelog ALL DEPENDS ${mv_changelog})
install(FILES ${mv_changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${MV_PACKAGE})
set(CPACK_PACKAGE_VENDOR "morvik_vez01 examples")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "example programs for the morvik_vez01 data-acquisition card")
# CPack makes the Debian description of the summary (the synopsis) and
# these paragraphs.
set(CPACK_PACKAGE_DESCRIPTION
"Four small Qt programs show how an application drives the morvik_vez01
multi-function data-acquisition card through its maker's driver library:
sine output and continuous acquisition (gendemo), a bank of 24 counters
(counterdemo), counter comparators and interrupts (irqdemo), and the device
types with their parameters (infodemo).

A simulated card implements the driver library, so that every program runs
without the hardware; simcardadmin edits its configuration. The simulated
library lives in a private folder of the package and never stands in front
of a real driver. Short C examples, one per operation group, are installed
with the documentation.")
set(CPACK_PACKAGE_CONTACT "morvik_vez01 examples <examples@morvik-vez01.example>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The only shared library is private to the package: no shlibs file and no
# ldconfig call, since the loader's cache must not know it.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# The forms were laid out for an 11-pixel font of Arial-like widths; Nimbus
# Sans (and Nimbus Sans Narrow) keep every caption inside its control.
# The Python package morvik_vez01 is for Debian's python3, with NumPy.
# libzip is loaded at run time (simcard/card/ZipLibrary.h), where
# dpkg-shlibdeps does not see it: its package, named after its SONAME as
# Debian names libraries (libzip.so.4 is in libzip4).
string(REGEX REPLACE "^(lib.*)\\.so\\.([0-9]+)$" "\\1\\2" mv_libzip_package
  ${MV_LIBZIP_NAME})
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "fonts-urw-base35, python3:any, python3-numpy, ${mv_libzip_package}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# The Python modules are byte-compiled at installation and the compiled
# files removed at removal, as Debian's own Python packages do it.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/data/debian/postinst
    ${PROJECT_SOURCE_DIR}/data/debian/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
