# cmake -P script of the package test (see CMakeLists.txt). Fails with the
# output of the step that went wrong.
function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${what} failed (${code}):\n${out}\n${err}")
  endif()
  set(STEP_OUTPUT "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${KEL_WORK_DIR}/prefix)
file(REMOVE_RECURSE ${KEL_WORK_DIR})
run_step("install" ${CMAKE_COMMAND} --install ${KEL_BUILD_DIR} --prefix ${prefix})

foreach(installed include/KelHost/CoreMinimal.h include/KelUtilsTools/KelDM_BpFuncLib.h bin/kelutils)
  if(NOT EXISTS ${prefix}/${installed})
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()

# A sanitized build's libraries need the sanitizer runtime in the consumer too.
set(flags)
if(KEL_SANITIZE)
  set(flags -DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined)
endif()
run_step("configure the consumer" ${CMAKE_COMMAND} -S ${KEL_CONSUMER_DIR} -B ${KEL_WORK_DIR}/consumer
  -G ${KEL_GENERATOR} -DCMAKE_CXX_COMPILER=${KEL_CXX_COMPILER} -DCMAKE_PREFIX_PATH=${prefix} ${flags})
run_step("build the consumer" ${CMAKE_COMMAND} --build ${KEL_WORK_DIR}/consumer)

run_step("run the consumer" ${KEL_WORK_DIR}/consumer/consumer)
if(NOT STEP_OUTPUT MATCHES "\"text\": \"from an installed package\"")
  message(FATAL_ERROR "unexpected consumer output:\n${STEP_OUTPUT}")
endif()

# The installed tool finds the installed module.
run_step("run the installed kelutils" ${prefix}/bin/kelutils call MakeJsonTmp text=installed)
if(NOT STEP_OUTPUT MATCHES "installed")
  message(FATAL_ERROR "unexpected kelutils output:\n${STEP_OUTPUT}")
endif()
file(REMOVE_RECURSE ${KEL_WORK_DIR})
