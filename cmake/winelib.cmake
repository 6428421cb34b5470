# Winelib: GUI programs, Wine libraries and their tests, built against Wine's
# own headers and libraries by wineg++, resources by wrc.
#
# Every target made here lands in ${WINELIB_OUTPUT_DIR} (build/<flavour>/win/),
# the one folder from which the platform's loader finds our libraries
# (MMSYSTEM.DLL among them) beside the programs that bind them by name.
#
#   winelib_program(NAME SOURCES a.cpp b.rc ... [LIBS lib...] [CONSOLE])
#       a program NAME.exe.so; run it with scripts/gui-session run -- wine PATH
#   winelib_dll(NAME SPEC x.spec FILE_NAME MMSYSTEM.DLL SOURCES ... [LIBS ...])
#       a Wine library with the exports of its .spec file, stored under
#       FILE_NAME so that the loader finds it by that name
#   winelib_static(NAME SOURCES ... [LIBS ...])
#       a static library of platform code, linked into the targets above
#   winelib_shared(NAME NAMESPACE NS SOURCES ... [LIBS ...])
#       a Wine library NAME.dll of which a process holds one instance,
#       whatever number of its programs and libraries link NAME: its state
#       (tables, caches) is the process's. It exports every function of
#       the C++ namespace NS; the targets linking NAME call them through the
#       platform's loader, which finds NAME.dll beside the programs
#   winelib_tests(NAME DIR [LIBS ...] [RESOURCES x.rc ...])
#       a GoogleTest program of every DIR/*_test.cpp, run under Wine; each test
#       case runs in its own platform session (display, prefix copy, server),
#       so parallel ctest is safe
#   plain_for_winelib(LIB)
#       a copy LIB_winelib of plain library LIB (no platform calls) that
#       winelib targets can link: position-independent, without the
#       sanitizers; it links LIB's system libraries, while LIB's own plain
#       libraries need copies of their own
#
# Caveats:
# - Winelib code is compiled with -fshort-wchar: wchar_t is 2 bytes, so the
#   C++ library's wide strings (std::wstring, std::wcout) must not be used.
# - A function the platform calls (CALLBACK, ms_abi) must not touch a
#   thread_local variable: GCC's call for it clobbers registers that the
#   platform's side expects kept (the program then fails in odd places).
#   Lambdas cannot be CALLBACK: give the platform named functions.
# - Winelib code runs inside Wine's loader, which the sanitizer runtimes cannot
#   come first in: in the sanitize flavour these targets build without
#   -fsanitize. Logic without platform calls stays a plain library, built and
#   tested with the sanitizers, and reaches the GUI through plain_for_winelib.
# - Include testing/gui/gtest_winelib.h, not <gtest/gtest.h>: winelib
#   defines _WIN32, which would make GoogleTest's header expect a Windows C
#   library.

find_program(WINEGXX wineg++)
find_program(WINE_RC wrc)
if(NOT WINEGXX OR NOT WINE_RC)
  set(WINELIB_FOUND FALSE)
  message(STATUS "wineg++ or wrc not found: GUI programs and tests are skipped")
  return()
endif()
set(WINELIB_FOUND TRUE)
set(WINELIB_CXX ${CMAKE_SOURCE_DIR}/scripts/winelib-cxx)
set(WINELIB_OUTPUT_DIR ${CMAKE_BINARY_DIR}/win)
set(GUI_SESSION ${CMAKE_SOURCE_DIR}/scripts/gui-session)
set(GUI_SESSION_STATE ${CMAKE_BINARY_DIR}/gui-session)
# The platform's libraries every program and library may call.
set(WINELIB_SYSTEM_LIBS user32 gdi32 comdlg32 shell32 advapi32 winmm kernel32)

# Compiles .rc files with wrc; the .res files are linked like objects.
function(_winelib_resources target)
  set(res_files)
  foreach(src ${ARGN})
    if(src MATCHES "\\.rc$")
      get_filename_component(stem ${src} NAME_WE)
      get_filename_component(abs ${src} ABSOLUTE)
      get_filename_component(dir ${abs} DIRECTORY)
      set(res ${CMAKE_CURRENT_BINARY_DIR}/${target}_${stem}.res)
      add_custom_command(OUTPUT ${res}
        COMMAND ${WINE_RC} -I${dir} -I${CMAKE_SOURCE_DIR} -o ${res} ${abs}
        DEPENDS ${abs} IMPLICIT_DEPENDS CXX ${abs}
        COMMENT "Compiling resources ${src}" VERBATIM)
      set_source_files_properties(${res} PROPERTIES EXTERNAL_OBJECT TRUE
                                  GENERATED TRUE)
      list(APPEND res_files ${res})
    endif()
  endforeach()
  set(${target}_res ${res_files} PARENT_SCOPE)
endfunction()

# Makes a target build with wineg++: the compile and link commands CMake writes
# run through scripts/winelib-cxx, and the sanitizers and link-time
# optimisation are taken off it.
function(_winelib_target target)
  set_target_properties(${target} PROPERTIES
    CXX_COMPILER_LAUNCHER ${WINELIB_CXX}
    CXX_LINKER_LAUNCHER ${WINELIB_CXX}
    INTERPROCEDURAL_OPTIMIZATION OFF
    INTERPROCEDURAL_OPTIMIZATION_RELEASE OFF
    POSITION_INDEPENDENT_CODE ON
    RUNTIME_OUTPUT_DIRECTORY ${WINELIB_OUTPUT_DIR}
    LIBRARY_OUTPUT_DIRECTORY ${WINELIB_OUTPUT_DIR})
  # Programs are shared objects too: the platform's loader maps them.
  target_compile_options(${target} PRIVATE -fPIC)
  # std::min and std::max, not the Windows headers' macros.
  target_compile_definitions(${target} PRIVATE NOMINMAX)
  foreach(prop COMPILE_OPTIONS LINK_OPTIONS)
    get_target_property(opts ${target} ${prop})
    if(opts)
      list(FILTER opts EXCLUDE REGEX "sanitize")
      set_target_properties(${target} PROPERTIES ${prop} "${opts}")
    endif()
  endforeach()
endfunction()

function(winelib_static name)
  cmake_parse_arguments(W "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${W_SOURCES})
  _winelib_target(${name})
  target_link_libraries(${name} PUBLIC ${W_LIBS})
endfunction()

# The library is built in three steps: the objects; the .spec file of their
# functions in the namespace, and from it the import library by which the
# users call them (bound by the loader, not by the Unix linker, so that the
# loader maps the library once); the library, copied under NAME.dll, the
# name the loader looks for. NAME itself is the interface the users link.
function(winelib_shared name)
  cmake_parse_arguments(W "" "NAMESPACE" "SOURCES;LIBS" ${ARGN})
  add_library(${name}_objects OBJECT ${W_SOURCES})
  _winelib_target(${name}_objects)
  target_link_libraries(${name}_objects PUBLIC ${W_LIBS})
  set(spec ${CMAKE_CURRENT_BINARY_DIR}/${name}.spec)
  set(implib ${CMAKE_CURRENT_BINARY_DIR}/lib${name}.a)
  add_custom_command(OUTPUT ${spec} ${implib}
    COMMAND ${CMAKE_SOURCE_DIR}/cmake/winelib-exports ${W_NAMESPACE} ${spec}
            $<TARGET_OBJECTS:${name}_objects>
    COMMAND winebuild -w --implib -o ${implib} -E ${spec}
    DEPENDS $<TARGET_OBJECTS:${name}_objects> ${CMAKE_SOURCE_DIR}/cmake/winelib-exports
    COMMENT "Exports of ${name}" VERBATIM COMMAND_EXPAND_LISTS)
  add_custom_target(${name}_exports DEPENDS ${spec} ${implib})
  add_library(${name}_module SHARED $<TARGET_OBJECTS:${name}_objects>)
  _winelib_target(${name}_module)
  add_dependencies(${name}_module ${name}_exports)
  set_target_properties(${name}_module PROPERTIES OUTPUT_NAME ${name} PREFIX ""
                        SUFFIX ".dll.so" LINK_DEPENDS ${spec} NO_SONAME ON)
  target_link_options(${name}_module PRIVATE ${spec})
  target_link_libraries(${name}_module PRIVATE ${W_LIBS} ${WINELIB_SYSTEM_LIBS})
  add_custom_command(TARGET ${name}_module POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${name}_module>
            ${WINELIB_OUTPUT_DIR}/${name}.dll VERBATIM)
  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE ${implib})
  add_dependencies(${name} ${name}_module)
endfunction()

function(winelib_program name)
  cmake_parse_arguments(W "CONSOLE" "" "SOURCES;LIBS" ${ARGN})
  _winelib_resources(${name} ${W_SOURCES})
  list(FILTER W_SOURCES EXCLUDE REGEX "\\.rc$")
  add_executable(${name} ${W_SOURCES} ${${name}_res})
  _winelib_target(${name})
  set_target_properties(${name} PROPERTIES SUFFIX ".exe.so")
  if(W_CONSOLE)
    target_link_options(${name} PRIVATE -mconsole)
  else()
    target_link_options(${name} PRIVATE -mwindows)
  endif()
  target_link_libraries(${name} PRIVATE ${W_LIBS} ${WINELIB_SYSTEM_LIBS})
endfunction()

function(winelib_dll name)
  cmake_parse_arguments(W "" "SPEC;FILE_NAME" "SOURCES;LIBS" ${ARGN})
  _winelib_resources(${name} ${W_SOURCES})
  list(FILTER W_SOURCES EXCLUDE REGEX "\\.rc$")
  get_filename_component(spec ${W_SPEC} ABSOLUTE)
  add_library(${name} SHARED ${W_SOURCES} ${${name}_res})
  _winelib_target(${name})
  # wineg++ names the library after its .spec file, so the export file is copied
  # under the library's own name first.
  set(spec_copy ${CMAKE_CURRENT_BINARY_DIR}/${name}.spec)
  configure_file(${spec} ${spec_copy} COPYONLY)
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".dll.so"
                        LINK_DEPENDS ${spec_copy} NO_SONAME ON)
  target_link_options(${name} PRIVATE ${spec_copy})
  target_link_libraries(${name} PRIVATE ${W_LIBS} ${WINELIB_SYSTEM_LIBS})
  if(W_FILE_NAME)
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${name}>
              ${WINELIB_OUTPUT_DIR}/${W_FILE_NAME} VERBATIM)
  endif()
endfunction()

function(plain_for_winelib lib)
  get_target_property(sources ${lib} SOURCES)
  get_target_property(source_dir ${lib} SOURCE_DIR)
  list(TRANSFORM sources PREPEND ${source_dir}/ REGEX "^[^/]")
  add_library(${lib}_winelib STATIC ${sources})
  set_target_properties(${lib}_winelib PROPERTIES POSITION_INDEPENDENT_CODE ON
                        INTERPROCEDURAL_OPTIMIZATION OFF
                        INTERPROCEDURAL_OPTIMIZATION_RELEASE OFF)
  foreach(prop COMPILE_OPTIONS LINK_OPTIONS)
    get_target_property(opts ${lib}_winelib ${prop})
    if(opts)
      list(FILTER opts EXCLUDE REGEX "sanitize")
      set_target_properties(${lib}_winelib PROPERTIES ${prop} "${opts}")
    endif()
  endforeach()
  get_target_property(incs ${lib} INCLUDE_DIRECTORIES)
  if(incs)
    target_include_directories(${lib}_winelib PUBLIC ${incs})
  endif()
  get_target_property(libs ${lib} LINK_LIBRARIES)
  if(NOT libs)
    set(libs)
  endif()
  foreach(dep ${libs})
    if(NOT TARGET ${dep} OR dep MATCHES "::")
      target_link_libraries(${lib}_winelib PUBLIC ${dep})
    endif()
  endforeach()
endfunction()

# The command that runs a program in a private platform session.
set(GUI_SESSION_RUN ${GUI_SESSION} --state ${GUI_SESSION_STATE} run --
    wine)

# SERIAL: the tests run with nothing else running beside them (RUN_SERIAL),
# for tests of what a starved machine cannot keep, such as sound played in
# real time and compared sample for sample.
function(winelib_tests name dir)
  cmake_parse_arguments(W "SERIAL" "" "LIBS;RESOURCES" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  if(NOT tests)
    return()
  endif()
  winelib_program(${name} CONSOLE SOURCES ${tests} ${W_RESOURCES}
                  LIBS ${W_LIBS} GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES
                        CROSSCOMPILING_EMULATOR "${GUI_SESSION_RUN}")
  # The list of tests is asked for when ctest starts, not at build time, so
  # that building never needs Wine to run.
  set(serial)
  if(W_SERIAL)
    set(serial RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name} WORKING_DIRECTORY ${WINELIB_OUTPUT_DIR}
                       DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 300
                       PROPERTIES LABELS gui TIMEOUT 300 ${serial}
                       ENVIRONMENT GUI_TEST_ARTIFACTS=${CMAKE_BINARY_DIR}/gui-artifacts)
endfunction()
