# zt_add_tests(<area> LIBS ... [SERIAL name ...] [SHARDS name=count ...] [ONLY name ...])
# One GoogleTest program per *Test.cpp file of the calling folder, registered with CTest as one
# entry "<area>.<name>" that runs the whole program: a sanitized program pays its start-up once,
# not once per case. A long program named in SHARDS is split into that many entries
# "<area>.<name>/<k>" through GoogleTest's own sharding, so a many-core machine still runs it in
# parallel. Each run leaves its per-case results in test-results/<entry>.xml; on a failure the
# program's output (with GoogleTest's list of failed cases) is what ctest prints.
# ONLY holds in the thread-sanitizer subset alone: there just the programs named are built, the
# ones whose threads meet the GUI thread; a sanitized Qt start costs too much to run them all.
find_package(GTest REQUIRED)

set(ZT_TEST_RESULTS ${CMAKE_BINARY_DIR}/test-results)
file(MAKE_DIRECTORY ${ZT_TEST_RESULTS})

# Whole programs under a sanitizer on a loaded two-core machine: generous, a hang guard only.
set(ZT_TEST_TIMEOUT 1800)

function(zt_add_tests area)
  cmake_parse_arguments(T "" "" "LIBS;SERIAL;SHARDS;ONLY" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  foreach(src ${sources})
    get_filename_component(name ${src} NAME_WE)
    if(ZT_TSAN_SUBSET AND T_ONLY AND NOT name IN_LIST T_ONLY)
      continue()
    endif()
    set(target test_${area}_${name})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)

    set(shards 1)
    foreach(entry ${T_SHARDS})
      if(entry MATCHES "^${name}=([0-9]+)$")
        set(shards ${CMAKE_MATCH_1})
      endif()
    endforeach()

    math(EXPR last "${shards} - 1")
    foreach(index RANGE ${last})
      set(test ${area}.${name})
      set(env "QT_QPA_PLATFORM=offscreen")
      if(shards GREATER 1)
        set(test ${test}/${index})
        list(APPEND env "GTEST_TOTAL_SHARDS=${shards}" "GTEST_SHARD_INDEX=${index}")
      endif()
      string(REPLACE "/" "-" result ${test})
      add_test(NAME ${test}
               COMMAND ${target} --gtest_output=xml:${ZT_TEST_RESULTS}/${result}.xml)
      set_tests_properties(${test} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${ZT_TEST_TIMEOUT}
                           LABELS ${area})
      if(name IN_LIST T_SERIAL)
        set_tests_properties(${test} PROPERTIES RUN_SERIAL TRUE)
      endif()
    endforeach()
  endforeach()
endfunction()
