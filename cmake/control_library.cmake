# Control libraries: one folder each under controls/, laid out as the
# template controls/interface/test_control/ is, built by one call.
#
#   add_control_library(NAME SPEC NAME.spec
#                       PLAIN a.cpp ...             the parts without platform calls
#                       SOURCES b.cpp ... NAME.rc   the entries and the parts over the platform
#                       [TEST_SOURCES f.cpp ...]    helpers of the plain tests
#                       [LINKED])
# makes
#   NAME_plain    the PLAIN sources over controlhost, built with the
#                 sanitizers in that flavour;
#   NAME_tests    every *_test.cpp of the folder and the TEST_SOURCES, over
#                 NAME_plain (none when the folder has no test);
# and, where Wine's tools are found,
#   NAME          NAME.dll.so beside the host, the library the host loads:
#                 the SOURCES over NAME_plain_winelib, controlhost_winelib and
#                 win16, with the exports of SPEC;
#   NAME_linked   (LINKED) the SOURCES but the resources as a static library,
#                 for test programs that play the host's part themselves and
#                 hold the library's resources (the code is compiled with
#                 CONTROL_LINKED_IN: it has no start routine of its own).
# Tests on the platform are the folder's own winelib_tests calls (in gui/).

function(add_control_library name)
  cmake_parse_arguments(C "LINKED" "SPEC" "PLAIN;SOURCES;TEST_SOURCES" ${ARGN})
  add_library(${name}_plain STATIC ${C_PLAIN})
  set_target_properties(${name}_plain PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_link_libraries(${name}_plain PUBLIC controlhost)

  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(tests)
    add_executable(${name}_tests ${tests} ${C_TEST_SOURCES})
    target_link_libraries(${name}_tests PRIVATE ${name}_plain GTest::gtest
                          GTest::gtest_main)
    gtest_discover_tests(${name}_tests WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
                         DISCOVERY_TIMEOUT 60)
  endif()

  if(NOT WINELIB_FOUND)
    return()
  endif()
  plain_for_winelib(${name}_plain)
  target_link_libraries(${name}_plain_winelib PUBLIC controlhost_winelib)
  winelib_dll(${name} SPEC ${C_SPEC} SOURCES ${C_SOURCES}
              LIBS ${name}_plain_winelib win16)
  if(C_LINKED)
    set(code ${C_SOURCES})
    list(FILTER code EXCLUDE REGEX "\\.rc$")
    winelib_static(${name}_linked SOURCES ${code}
                   LIBS ${name}_plain_winelib win16)
    target_compile_definitions(${name}_linked PUBLIC CONTROL_LINKED_IN)
  endif()
endfunction()
