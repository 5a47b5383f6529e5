# despatch_layer(<name> DIR <dir> [LIBS <libs...>])
# Builds every .cpp/.h under <dir> (recursively) into one static library.
function(despatch_layer name)
  cmake_parse_arguments(L "" "DIR" "LIBS" ${ARGN})
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS ${L_DIR}/*.cpp ${L_DIR}/*.h)
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${L_LIBS})
  despatch_pch(${name})
  despatch_unity(${name})
endfunction()

# despatch_test(<name> SOURCES <files...> [LIBS <libs...>] [SERVER] [OWN_MAIN])
# One GoogleTest executable registered with CTest, run headless. SERVER makes
# the test server's path known to the test as DESPATCH_TESTSERVER_PATH.
# SERVER: the test starts the despatch test server (in the ThreadSanitizer
# build, the one built without the sanitizer). GRABS: the test saves
# its grabs in its build folder (GRAB_DIR). WEB: the test shows web pages
# (the browser runs headless without its sandbox, with a longer time-out;
# label "web"). The shared test main (tests/support/QtTestMain.cpp) named in
# SOURCES is built once for every program (the object library testmain);
# OWN_MAIN builds it into the program, for one that defines its own variant.
# _despatch_test_unit(<target> <server> <grabs> <libs...>): how a test
# program's units are built (its own, or shared ones of despatch_test_objects).
function(_despatch_test_unit target server grabs)
  target_link_libraries(${target} PRIVATE ${ARGN} platform GTest::gtest Qt6::Test)
  target_compile_options(${target} PRIVATE ${DESPATCH_TEST_OPTIMISE})
  if(DESPATCH_PCH)
    target_precompile_headers(${target} REUSE_FROM testpch)
  endif()
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  if(TARGET readability)
    target_link_libraries(${target} PRIVATE readability)
  endif()
  if(server AND DESPATCH_TSAN)
    # The server itself is built without the sanitizer (testserver/CMakeLists.txt).
    add_dependencies(${target} testserver_plain)
    target_compile_definitions(${target} PRIVATE DESPATCH_TESTSERVER_PATH="${DESPATCH_PLAIN_TESTSERVER}")
  elseif(server)
    add_dependencies(${target} despatch-testserver)
    target_compile_definitions(${target} PRIVATE
      DESPATCH_TESTSERVER_PATH="$<TARGET_FILE:despatch-testserver>")
  endif()
  if(grabs)
    target_compile_definitions(${target} PRIVATE GRAB_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  endif()
endfunction()

# despatch_test_objects(<name> SOURCES <files...> [LIBS <libs...>] [SERVER] [GRABS]):
# units that several test programs of a folder share, built once (an object
# library <name>, named in each program's SOURCES as $<TARGET_OBJECTS:name>).
function(despatch_test_objects name)
  cmake_parse_arguments(T "SERVER;GRABS" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} OBJECT ${T_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  _despatch_test_unit(${name} "${T_SERVER}" "${T_GRABS}" ${T_LIBS})
endfunction()

function(despatch_test name)
  cmake_parse_arguments(T "SERVER;GRABS;WEB;OWN_MAIN" "" "SOURCES;LIBS" ${ARGN})
  set(_main ${CMAKE_SOURCE_DIR}/tests/support/QtTestMain.cpp)
  if(NOT T_OWN_MAIN AND TARGET testmain AND _main IN_LIST T_SOURCES)
    list(REMOVE_ITEM T_SOURCES ${_main})
    list(APPEND T_SOURCES $<TARGET_OBJECTS:testmain>)
  endif()
  add_executable(${name} ${T_SOURCES})
  despatch_automoc(${name})
  _despatch_test_unit(${name} "${T_SERVER}" "${T_GRABS}" ${T_LIBS})
  despatch_test_unity(${name})
  add_test(NAME ${name} COMMAND ${name})
  # A sanitized Debug program runs several times slower than the plain one
  # (the pricing window's tests, a minute plain, were not through in four
  # minutes on a loaded machine): its time limit is longer, so that a
  # sanitizer run reaches the end of every test program.
  set(limit_web 240)
  set(limit 300)
  if(DESPATCH_SANITIZE OR DESPATCH_TSAN)
    set(limit_web 900)
    set(limit 900)
  endif()
  if(T_WEB)
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;DESPATCH_HEADLESS=1;QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox --disable-gpu"
      LABELS web
      TIMEOUT ${limit_web})
  else()
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;DESPATCH_HEADLESS=1"
      TIMEOUT ${limit})
  endif()
endfunction()
