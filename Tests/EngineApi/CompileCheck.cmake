# Compiles one source (syntax only) with the given include folders and
# definitions, and checks the outcome: EXPECT=pass must compile; EXPECT=fail
# must not, with an error text that matches MATCH (so that a snippet broken
# for another reason does not count as refused).
#   cmake -DCXX=... -DSOURCE=... -DINCLUDES=a|b -DDEFINES=X=1|Y -DEXPECT=pass|fail [-DMATCH=regex] -P CompileCheck.cmake
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" include_list "${INCLUDES}")
string(REPLACE "|" ";" define_list "${DEFINES}")
set(args -std=c++20 -fsyntax-only -Wall -Wextra -Werror)
foreach(dir ${include_list})
  list(APPEND args -I${dir})
endforeach()
foreach(def ${define_list})
  list(APPEND args -D${def})
endforeach()
execute_process(COMMAND ${CXX} ${args} ${SOURCE} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(EXPECT STREQUAL "pass")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${SOURCE} (${DEFINES}) should compile:\n${err}")
  endif()
elseif(rc EQUAL 0)
  message(FATAL_ERROR "${SOURCE} (${DEFINES}) compiled; it should have been refused")
elseif(NOT err MATCHES "${MATCH}")
  message(FATAL_ERROR "${SOURCE} (${DEFINES}) was refused, but not for \"${MATCH}\":\n${err}")
endif()
