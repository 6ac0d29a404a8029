# Every build option of the project lives here. Extras are off by default;
# the sanitizer builds are the checked options (KEL_SANITIZE, KEL_SANITIZE_THREAD).
option(KEL_BUILD_TESTS "Build the test suites" ON)
option(KEL_BUILD_BENCHMARKS "Build the benchmarks" OFF)
option(KEL_BUILD_FUZZ "Build the fuzz targets (libFuzzer with clang, corpus replay otherwise)" OFF)
option(KEL_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(KEL_SANITIZE_THREAD "Build everything with ThreadSanitizer" OFF)
option(KEL_PORTABLE_KERNELS "Build the motion parser's vectorised kernels in their portable form" OFF)
option(KEL_ENGINE_FLAGS "Add the module under the engine's compiler flags (clang, libc++, C++17; object files only)" OFF)

if(KEL_SANITIZE AND KEL_SANITIZE_THREAD)
  message(FATAL_ERROR "KEL_SANITIZE and KEL_SANITIZE_THREAD exclude each other: use two build trees")
endif()

if(KEL_SANITIZE)
  # -O1 and line tables only (-g1): the sanitizers' usual level, with
  # symbolised reports, at a fraction of the build time of -O2 -g.
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all -O1 -g1)
  add_link_options(-fsanitize=address,undefined)
endif()
if(KEL_SANITIZE_THREAD)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -O1 -g1)
  add_link_options(-fsanitize=thread)
endif()

# Warnings are errors on the project's own code; third-party headers are
# system includes and stay out of it.
function(kel_project_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Werror)
  # GCC 12 reports false -Wrestrict overlaps inside libstdc++'s string code
  # at -O3 (std::string concatenation); the warning stays on for clang.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()
