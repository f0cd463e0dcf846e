# mv_add_test(NAME SOURCES... [LIBS libs...] [LABELS labels...])
# Builds a Qt Test executable and registers it with CTest, run headless on
# the offscreen platform with the simulated card's built-in configuration.
# Tests whose name ends in "_threads" exercise threaded code without Qt's own
# locks and also run under ThreadSanitizer (label "tsan").
function(mv_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE test_support Qt6::Test ${ARG_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;MORVIK_VEZ01_CONFIG=;MORVIK_VEZ01_JOURNAL=;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/no-user-config;LC_ALL=C.UTF-8"
    TIMEOUT 600)
  if(name MATCHES "_threads$")
    list(APPEND ARG_LABELS tsan)
  endif()
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()
