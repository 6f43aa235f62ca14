# vork_add_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [LABELS label])
# Builds one GoogleTest program and registers its cases with ctest. Every test
# runs with its own settings folder and Qt's offscreen platform, so no test
# touches the user's ~/.config or needs a display. LABELS lets a group of
# programs be run alone (ctest -L).
# The sample pictures and animations of the reader tests come with the tree.
# A plain variable, so that a build folder configured before they did reads
# them from here too.
set(VORK_SAMPLES_DIR "${CMAKE_SOURCE_DIR}/tests/samples")

function(vork_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    VORK_SAMPLES_DIR="${VORK_SAMPLES_DIR}"
    VORK_TEST_TMP="${CMAKE_BINARY_DIR}/test-tmp")
  # Each property value holds one item: the discovery passes PROPERTIES on
  # as a flat list, so a `;` inside a value would split it into a property
  # name of its own and the properties after it would be lost.
  set(labels)
  if(T_LABELS)
    set(labels LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 120
    PROPERTIES ${labels}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               ENVIRONMENT_MODIFICATION "XDG_CONFIG_HOME=set:${CMAKE_BINARY_DIR}/test-config/${name}"
               TIMEOUT 300)
endfunction()
