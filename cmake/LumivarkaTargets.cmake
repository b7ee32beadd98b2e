# Helpers that give every target of the project the same compiler settings.

set(LUMIVARKA_WARNINGS
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wimplicit-fallthrough
  -Wno-missing-field-initializers -Werror)

set(LUMIVARKA_SANITIZER_FLAGS
  -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)

function(lumivarka_configure_target target)
  target_compile_options(${target} PRIVATE ${LUMIVARKA_WARNINGS})
  # The files of one target share most of their headers (Qt, GoogleTest, the
  # project's own), so compiling several as one translation unit saves most of
  # a full build's time. Their file-local names must then be their own within
  # the target: see the README's developer section.
  if(LUMIVARKA_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON
      UNITY_BUILD_BATCH_SIZE ${LUMIVARKA_UNITY_BATCH_SIZE})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # A class in a file's anonymous namespace used as a base or member of
      # another (a test's fixture, say); GCC warns about that in an included
      # file, which it takes for a header seen by many translation units, but
      # each source file is included exactly once.
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
      # A file's global and another file's local of the same name meet only
      # because the files are compiled together; shadowing between locals is
      # still reported, and the file-by-file build reports the rest.
      target_compile_options(${target} PRIVATE -Wno-shadow -Wshadow=local)
    else()
      # Clang (the fuzz build) cannot single out locals: the GCC build reports them.
      target_compile_options(${target} PRIVATE -Wno-shadow)
    endif()
  endif()
  target_compile_definitions(${target} PRIVATE
    QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_KEYWORDS)
  if(LUMIVARKA_SANITIZE)
    target_compile_options(${target} PRIVATE ${LUMIVARKA_SANITIZER_FLAGS})
    target_link_options(${target} PRIVATE ${LUMIVARKA_SANITIZER_FLAGS})
  endif()
  # GCC 12 optimising reports maybe-uninitialized reads in the moves of
  # optionals and variants that hold a QString, which the code does not make
  # (with and without the sanitizers); in optimised builds they stay warnings,
  # so that the release build the start script makes compiles. Unoptimised
  # builds are unchanged.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-Wno-error=maybe-uninitialized>)
  endif()
endfunction()

# lumivarka_add_library(<name> INCLUDE_ROOT <dir> SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# INCLUDE_ROOT is the folder above the library's own, so that users write
# #include "platform/Unicode.h" or #include "model/MetadataKind.h".
function(lumivarka_add_library name)
  cmake_parse_arguments(ARG "" "INCLUDE_ROOT" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  if(LUMIVARKA_SHARED_LIBS)
    add_library(${name} SHARED ${ARG_SOURCES})
    # No per-library export macro: the objects compile exactly as for a static
    # build, so both kinds of build share the compile cache.
    set_target_properties(${name} PROPERTIES DEFINE_SYMBOL "")
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${ARG_INCLUDE_ROOT})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  lumivarka_configure_target(${name})
endfunction()

# lumivarka_add_test(<name> SOURCES ... DEPS ... [GUI | NO_QT])
# One GoogleTest executable per folder; each test suite becomes a CTest test,
# named <executable>/<suite>, that runs the suite's cases in one process.
# Starting a test process (sanitizer runtime, Qt, the project's shared
# libraries, an application object) costs about as much as a typical case, so
# a process per case spent half of a test run on starting processes.
# GUI tests get a QApplication; NO_QT tests (libraries without Qt) get GoogleTest's own main.
function(lumivarka_add_test name)
  cmake_parse_arguments(ARG "GUI;NO_QT" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_GUI)
    set(main lumivarka_test_main_gui)
  elseif(ARG_NO_QT)
    set(main GTest::gtest_main)
  else()
    set(main lumivarka_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} ${main} GTest::gtest GTest::gmock)
  if(NOT ARG_NO_QT)
    target_compile_options(${name} PRIVATE -include ${PROJECT_SOURCE_DIR}/lib/testing/QtPrinters.h)
  endif()
  target_compile_definitions(${name} PRIVATE
    LUMIVARKA_TEST_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures"
    LUMIVARKA_PYTHON3="${Python3_EXECUTABLE}")
  lumivarka_configure_target(${name})
  # The suites are listed when CTest runs, from the executable as built.
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT "
set(executable \"$<TARGET_FILE:${name}>\")
include(\"${PROJECT_SOURCE_DIR}/cmake/GTestSuites.cmake\")
lumivarka_add_test_suites(${name} \"\${executable}\" \"${CMAKE_CURRENT_BINARY_DIR}\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
