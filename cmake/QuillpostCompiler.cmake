# Compiler settings shared by every target: warnings, sanitizers, the win32 runtime.

add_library(qp_build_flags INTERFACE)
target_compile_options(qp_build_flags INTERFACE -Wall -Wextra)
if(QP_WARNINGS_AS_ERRORS)
  target_compile_options(qp_build_flags INTERFACE -Werror)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # GCC 12 at -O2 and above reports overlapping copies inside std::string's own concatenation that cannot
  # happen (GCC bug 105329).
  target_compile_options(qp_build_flags INTERFACE -Wno-restrict)
endif()

if(QP_SANITIZE)
  set(_qp_san -fsanitize=address,undefined,leak -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(qp_build_flags INTERFACE ${_qp_san})
  target_link_options(qp_build_flags INTERFACE ${_qp_san})
endif()

if(QP_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QP_FUZZ needs clang (libFuzzer): configure with the fuzz preset")
  endif()
  # Everything the fuzzers link is instrumented for coverage; libFuzzer's own main joins only the
  # fuzzers (fuzz/CMakeLists.txt). Optimised: sanitized fuzzing at -O0 is several times slower, and the
  # running add-in's fuzzer runs 15% more inputs a second at -O2 than at -O1.
  set(_qp_san -fsanitize=address,undefined -fsanitize=fuzzer-no-link -fno-sanitize-recover=all
              -fno-omit-frame-pointer)
  target_compile_options(qp_build_flags INTERFACE ${_qp_san} -O2)
  target_link_options(qp_build_flags INTERFACE ${_qp_san})
endif()

if(NOT WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # glibc never unloads a library that defines "unique" symbols (inline variables of the standard library
  # become such); COM libraries must unload when DllCanUnloadNow allows it.
  target_compile_options(qp_build_flags INTERFACE -fno-gnu-unique)
endif()

if(WIN32)
  # The DLL and the executables must import only Windows' own DLLs.
  target_link_options(qp_build_flags INTERFACE -static-libgcc -static-libstdc++ -static)
endif()

# qp_target(<target>): applies the shared settings to a target of ours.
function(qp_target target)
  target_link_libraries(${target} PRIVATE qp_build_flags)
endfunction()

# qp_add_gtest(<name> SOURCES <files>... LIBS <targets>...): a GoogleTest executable registered with CTest.
# Tests are listed when they run, not at build time, so sanitizer builds list them the same way.
function(qp_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  qp_target(${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "QP_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
endfunction()
