# mv_add_program(NAME SOURCES... [LIBS libs...] [DESKTOP] [LOADS_DRIVER])
#
# Builds one of the package's commands and installs it with its manual page
# (data/man/NAME.1, installed compressed) and, with DESKTOP, its desktop
# entry (data/NAME.desktop, whose file name is the desktop entry id that the
# program gives its windows) and its icon (data/icons/morvik-vez01-NAME: the
# drawing and its pictures at 48 and 128 pixels, installed into the icon
# theme, the pictures also built into the program as its windows' icon,
# :/icons/NAME-SIZE.argb, raw pixels that platform/icon_pixels makes of
# each picture at build time, so that the program decodes no picture as it
# starts; a picture is made from the drawing with
# rsvg-convert -w SIZE -h SIZE, of Debian's librsvg2-bin). LOADS_DRIVER marks a program that binds the
# driver library at run time instead of linking it: building the program
# then builds the library too, so that the program can start at once.
#
# Every program finds the library through its RUNPATH, which names only the
# package's private library folder relative to the program itself.
function(mv_add_program name)
  cmake_parse_arguments(ARG "DESKTOP;LOADS_DRIVER" "" "SOURCES;LIBS" ${ARGN})
  set(manual ${PROJECT_SOURCE_DIR}/data/man/${name}.1)
  set(manual_gz ${PROJECT_BINARY_DIR}/man/${name}.1.gz)
  add_custom_command(
    OUTPUT ${manual_gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND gzip -9 -n -c ${manual} > ${manual_gz}
    DEPENDS ${manual}
    COMMENT "Compressing the manual page of ${name}"
    VERBATIM)
  add_executable(${name} ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS} ${manual_gz})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  if(ARG_LOADS_DRIVER)
    add_dependencies(${name} morvik_vez01)
  endif()
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${manual_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  if(ARG_DESKTOP)
    install(FILES ${PROJECT_SOURCE_DIR}/data/${name}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    set(icon ${PROJECT_SOURCE_DIR}/data/icons/morvik-vez01-${name})
    set(icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
    install(FILES ${icon}.svg DESTINATION ${icons}/scalable/apps)
    set(pixel_files)
    foreach(size 48 128)
      install(FILES ${icon}-${size}.png DESTINATION ${icons}/${size}x${size}/apps
              RENAME morvik-vez01-${name}.png)
      set(pixels ${CMAKE_CURRENT_BINARY_DIR}/${name}-${size}.argb)
      add_custom_command(
        OUTPUT ${pixels}
        COMMAND icon_pixels ${icon}-${size}.png ${pixels}
        DEPENDS icon_pixels ${icon}-${size}.png
        COMMENT "Making the raw pixels of ${name}'s ${size}-pixel icon"
        VERBATIM)
      set_source_files_properties(${pixels} PROPERTIES
        QT_RESOURCE_ALIAS ${name}-${size}.argb)
      list(APPEND pixel_files ${pixels})
    endforeach()
    # Stored as they are: the program reads them in place.
    qt_add_resources(${name} ${name}_icon PREFIX /icons OPTIONS --no-compress
      FILES ${pixel_files})
  endif()
endfunction()
