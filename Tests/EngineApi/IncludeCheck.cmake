# The module builds against the engine's headers and its own only: every
# #include of its Public headers and Private sources must name
#  - a header of the module itself (Public/ or Private/),
#  - an engine mirror header (found in one of MIRROR_DIRS),
#  - a generated header (*.generated.h),
#  - a file the plug-in carries in a ThirdParty module's folder
#    (MODULE_DIR/../ThirdParty/<Module>/<folder>/: simdjson, fast_float),
#  - or, in angle brackets, a standard or system header (one that is not in
#    the host's tree).
# Anything else (a harness header, a host implementation header, a path
# that climbs out of the module) is a violation. EXEMPT names sources that
# may reach the harness (the script registration).
#   cmake -DMODULE_DIR=... -DMIRROR_DIRS=a|b -DHOST_DIR=... [-DEXEMPT=a.cpp|b.cpp]
#         [-DEXPECT_VIOLATIONS=file:header|...] -P IncludeCheck.cmake
# With EXPECT_VIOLATIONS the check passes only when it finds exactly those.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" mirror_dirs "${MIRROR_DIRS}")
string(REPLACE "|" ";" exempt "${EXEMPT}")
string(REPLACE "|" ";" expected "${EXPECT_VIOLATIONS}")
file(GLOB_RECURSE sources ${MODULE_DIR}/Public/*.h ${MODULE_DIR}/Private/*.h ${MODULE_DIR}/Private/*.cpp)
if(NOT sources)
  message(FATAL_ERROR "no module sources under ${MODULE_DIR}")
endif()
file(REAL_PATH ${MODULE_DIR} module_root)
file(REAL_PATH ${HOST_DIR} host_root)
file(GLOB_RECURSE host_headers ${host_root}/*.h)
file(GLOB third_party_folders LIST_DIRECTORIES true ${MODULE_DIR}/../ThirdParty/*/*)

set(found)
foreach(source ${sources})
  get_filename_component(name ${source} NAME)
  if(name IN_LIST exempt)
    continue()
  endif()
  get_filename_component(source_dir ${source} DIRECTORY)
  file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line ${lines})
    string(REGEX MATCH "#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]" _ "${line}")
    set(kind "${CMAKE_MATCH_1}")
    set(header "${CMAKE_MATCH_2}")
    set(ok FALSE)
    if(header MATCHES "\\.generated\\.h$")
      set(ok TRUE)
    endif()
    foreach(dir ${third_party_folders})
      if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/${header} AND NOT IS_DIRECTORY ${dir}/${header})
        set(ok TRUE)
      endif()
    endforeach()
    if(NOT ok)
      # Where the compiler would find it: beside the source (quoted form),
      # then the module's folders, then the mirror.
      set(resolved "")
      set(candidates ${MODULE_DIR}/Public ${MODULE_DIR}/Private ${mirror_dirs})
      if(kind STREQUAL "\"")
        list(PREPEND candidates ${source_dir})
      endif()
      foreach(dir ${candidates})
        if(EXISTS ${dir}/${header} AND NOT IS_DIRECTORY ${dir}/${header})
          file(REAL_PATH ${dir}/${header} resolved)
          break()
        endif()
      endforeach()
      if(resolved)
        string(FIND "${resolved}" "${module_root}/" in_module)
        set(in_mirror -1)
        foreach(dir ${mirror_dirs})
          file(REAL_PATH ${dir} mirror_root)
          string(FIND "${resolved}" "${mirror_root}/" at)
          if(at EQUAL 0)
            set(in_mirror 0)
          endif()
        endforeach()
        if(in_module EQUAL 0 OR in_mirror EQUAL 0)
          set(ok TRUE)
        endif()
      elseif(kind STREQUAL "<")
        # Not found in the module or the mirror: a system header, unless the
        # host's tree has it (a harness or host implementation header).
        set(ok TRUE)
        foreach(host_header ${host_headers})
          string(LENGTH "/${header}" tail_length)
          string(LENGTH "${host_header}" length)
          if(length GREATER tail_length)
            math(EXPR start "${length} - ${tail_length}")
            string(SUBSTRING "${host_header}" ${start} -1 tail)
            if(tail STREQUAL "/${header}")
              set(ok FALSE)
            endif()
          endif()
        endforeach()
      endif()
    endif()
    if(NOT ok)
      list(APPEND found "${name}:${header}")
    endif()
  endforeach()
endforeach()

if(DEFINED EXPECT_VIOLATIONS)
  list(SORT found)
  list(SORT expected)
  if(NOT found STREQUAL expected)
    message(FATAL_ERROR "expected the violations [${expected}], found [${found}]")
  endif()
elseif(found)
  string(REPLACE ";" "\n  " listing "${found}")
  message(FATAL_ERROR "module sources include headers outside the engine's and the module's own:\n  ${listing}")
endif()
