# The module as the engine's Linux toolchain compiles it, for the
# `engine-flags` preset (KEL_ENGINE_FLAGS=ON, clang): every source of the
# module on its own (no unity files, no precompiled header), with clang and
# libc++, C++17, no exceptions and no RTTI, and the engine's Linux warnings as
# errors, against the host's engine headers. Object files only: nothing links
# them. It catches what the host's gcc and libstdc++ accept and the engine's
# compiler refuses: a C++20 feature, a library call libc++ lacks, a warning
# the engine's flags make an error.
#
# Included from the module's CMakeLists.txt, so the header tool's command
# that writes the .generated.h files belongs to this directory and the
# object library can wait for them. The generated .gen.cpp sources are not
# compiled here: they register the module with the host's C++20 script
# harness, which the engine does not have.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "KEL_ENGINE_FLAGS needs clang (the engine's Linux compiler), not ${CMAKE_CXX_COMPILER_ID}")
endif()

# The engine's flags (Development, Linux, clang 13): -Wall -Werror with the
# toolchain's -W and -Wno- lists, -Wshadow as an error (a project on 5.0's
# default build settings), -Wundef as an error, and SSSE3, which selects the
# vectorised kernels the engine builds.
set(KEL_ENGINE_FLAGS_OPTIONS
  -stdlib=libc++ -fno-exceptions -fno-rtti -fno-math-errno -mssse3
  -Wall -Werror -Wsequence-point -Wdelete-non-virtual-dtor -Wshadow -Wundef
  -Wno-unused-private-field -Wno-tautological-compare -Wno-undefined-bool-conversion
  -Wno-unused-local-typedef -Wno-inconsistent-missing-override -Wno-undefined-var-template
  -Wno-unused-lambda-capture -Wno-unused-variable
  -Wno-unused-but-set-variable -Wno-unused-but-set-parameter -Wno-ordered-compare-function-pointers
  -Wno-unused-function -Wno-switch -Wno-unknown-pragmas -Wno-invalid-offsetof
  -Wno-gnu-string-literal-operator-template)
# clang 14 adds this warning to -Wall; the engine's clang 13 does not have it.
if(CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 14)
  list(APPEND KEL_ENGINE_FLAGS_OPTIONS -Wno-bitwise-instead-of-logical)
endif()

# The module's own sources: what the module target compiles, less what the
# header tool writes.
set(KEL_ENGINE_FLAGS_SOURCES ${KEL_MODULE_SOURCES})
list(FILTER KEL_ENGINE_FLAGS_SOURCES EXCLUDE REGEX "\\.gen\\.cpp$")

# The generated headers are sources, so every object waits for the header
# tool. Include paths and definitions are the module target's own (Public,
# Private, the generated headers), and its engine and simdjson headers come
# from the same targets the module builds against, less the host library
# itself: nothing here links, so the host need not be built.
add_library(KelUtilsToolsEngineFlags OBJECT ${KEL_ENGINE_FLAGS_SOURCES} ${KEL_GENERATED_HEADERS})
set_target_properties(KelUtilsToolsEngineFlags PROPERTIES
  CXX_STANDARD 17 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF UNITY_BUILD OFF
  INCLUDE_DIRECTORIES $<TARGET_PROPERTY:KelUtilsTools,INCLUDE_DIRECTORIES>
  COMPILE_DEFINITIONS $<TARGET_PROPERTY:KelUtilsTools,COMPILE_DEFINITIONS>)
target_link_libraries(KelUtilsToolsEngineFlags PRIVATE Kel::EngineHeaders simdjson::simdjson)
# As the plug-in's Simdjson module defines it for its users, and as the
# engine's toolchain defines it without exceptions.
target_compile_definitions(KelUtilsToolsEngineFlags PRIVATE SIMDJSON_EXCEPTIONS=0 PLATFORM_EXCEPTIONS_DISABLED=1)
target_compile_options(KelUtilsToolsEngineFlags PRIVATE ${KEL_ENGINE_FLAGS_OPTIONS})

# The same sources as one unity file, as the engine's build batches a
# module's files by default: two files' internal names that clash (two
# anonymous-namespace helpers of one name) break that build, not the one
# above.
add_library(KelUtilsToolsEngineFlagsUnity OBJECT ${KEL_ENGINE_FLAGS_SOURCES} ${KEL_GENERATED_HEADERS})
set_target_properties(KelUtilsToolsEngineFlagsUnity PROPERTIES
  CXX_STANDARD 17 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0
  INCLUDE_DIRECTORIES $<TARGET_PROPERTY:KelUtilsTools,INCLUDE_DIRECTORIES>
  COMPILE_DEFINITIONS $<TARGET_PROPERTY:KelUtilsTools,COMPILE_DEFINITIONS>)
target_link_libraries(KelUtilsToolsEngineFlagsUnity PRIVATE Kel::EngineHeaders simdjson::simdjson)
target_compile_definitions(KelUtilsToolsEngineFlagsUnity PRIVATE SIMDJSON_EXCEPTIONS=0 PLATFORM_EXCEPTIONS_DISABLED=1)
target_compile_options(KelUtilsToolsEngineFlagsUnity PRIVATE ${KEL_ENGINE_FLAGS_OPTIONS})
