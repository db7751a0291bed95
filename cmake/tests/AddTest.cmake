# velomire_add_test, the one way a test is registered: each layer's file in
# this folder (named after the layer's label) calls it, so a test labelled
# `idle` is found in cmake/tests/Idle.cmake.
#
# velomire_add_test(<test> LABELS <label>...
#                   [PROGRAM <target>] [SOURCES <file>...] [LINKS <target>...]
#                   [COMMAND <arg>...] [ARGS <arg>...] [TIMEOUT <seconds>]
#                   [ENVIRONMENT <var=value>...] [PROPERTIES <name> <value>...])
# With SOURCES the test's program is built too, linked with LINKS. The
# program is PROGRAM, else the test's own name; the test runs COMMAND, else
# that program with ARGS.
function(velomire_add_test test)
  cmake_parse_arguments(arg "" "PROGRAM;TIMEOUT" "LABELS;SOURCES;LINKS;COMMAND;ARGS;ENVIRONMENT;PROPERTIES" ${ARGN})
  if(NOT arg_LABELS)
    message(FATAL_ERROR "test ${test} has no label")
  endif()
  if(NOT arg_PROGRAM)
    set(arg_PROGRAM ${test})
  endif()
  if(arg_SOURCES)
    add_executable(${arg_PROGRAM} ${arg_SOURCES})
    target_link_libraries(${arg_PROGRAM} PRIVATE ${arg_LINKS})
  endif()
  if(NOT arg_COMMAND)
    set(arg_COMMAND ${arg_PROGRAM} ${arg_ARGS})
  endif()
  add_test(NAME ${test} COMMAND ${arg_COMMAND})
  set_tests_properties(${test} PROPERTIES LABELS "${arg_LABELS}" ${arg_PROPERTIES})
  if(arg_TIMEOUT)
    set_tests_properties(${test} PROPERTIES TIMEOUT ${arg_TIMEOUT})
  endif()
  if(arg_ENVIRONMENT)
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
  endif()
endfunction()
