# Helpers for the C# agents and their NUnit suites.

# kv_assemble_csharp(OUTPUT file PARTS files...): concatenates the parts, in the order given, into
# one source file (each part keeps its using lines inside its namespace block).
function(kv_assemble_csharp)
  cmake_parse_arguments(A "" "OUTPUT" "PARTS" ${ARGN})
  add_custom_command(OUTPUT ${A_OUTPUT}
    COMMAND ${KV_PYTHON3} ${KV_AGENTS_DIR}/cmake/assemble.py ${A_OUTPUT} ${A_PARTS}
    DEPENDS ${A_PARTS} ${KV_AGENTS_DIR}/cmake/assemble.py
    COMMENT "Assembling ${A_OUTPUT}")
endfunction()

# kv_add_nunit_test(NAME name SOURCES files... [REFERENCES dlls...] [DEPENDS targets...]
#                   [TIMEOUT seconds] [ENVIRONMENT VAR=value...] [RUNNER command...])
# Compiles the sources (C# 5, warnings shown) into name.dll with NUnit 2.6 and the agents'
# references, and runs it as one ctest test through nunit-console (prefixed by RUNNER, for
# instance xvfb-run -a for suites that open windows). Tests of an agent list its
# assembled source among SOURCES, so they exercise exactly the file that ships.
function(kv_add_nunit_test)
  cmake_parse_arguments(A "" "NAME;TIMEOUT" "SOURCES;REFERENCES;DEPENDS;ENVIRONMENT;RUNNER" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set(dll "${CMAKE_CURRENT_BINARY_DIR}/${A_NAME}.dll")
  set(refs)
  foreach(r IN LISTS KV_AGENT_REFERENCES A_REFERENCES)
    list(APPEND refs "-r:${r}")
  endforeach()
  add_custom_command(OUTPUT ${dll}
    COMMAND ${KV_MCS} -langversion:5 -nologo -target:library -debug -warn:4 -nowarn:169,414,649
            ${refs} "-r:${KV_NUNIT_FRAMEWORK}" -out:${dll} ${A_SOURCES}
    DEPENDS ${A_SOURCES} ${A_DEPENDS}
    COMMENT "mcs ${A_NAME}.dll")
  add_custom_target(${A_NAME} ALL DEPENDS ${dll})
  if(A_DEPENDS)
    add_dependencies(${A_NAME} ${A_DEPENDS})
  endif()
  add_test(NAME ${A_NAME}
    COMMAND ${A_RUNNER} ${KV_NUNIT_CONSOLE} -nologo -noshadow -labels "-work=${CMAKE_CURRENT_BINARY_DIR}/${A_NAME}-results" ${dll}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${A_NAME} PROPERTIES TIMEOUT ${A_TIMEOUT})
  if(A_ENVIRONMENT)
    set_tests_properties(${A_NAME} PROPERTIES ENVIRONMENT "${A_ENVIRONMENT}")
  endif()
endfunction()
