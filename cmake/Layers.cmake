# despatch_layer(<name> DIR <dir> [LIBS <libs...>])
# Builds every .cpp/.h under <dir> (recursively) into one static library.
function(despatch_layer name)
  cmake_parse_arguments(L "" "DIR" "LIBS" ${ARGN})
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS ${L_DIR}/*.cpp ${L_DIR}/*.h)
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${L_LIBS})
endfunction()

# despatch_test(<name> SOURCES <files...> [LIBS <libs...>] [SERVER])
# One GoogleTest executable registered with CTest, run headless. SERVER makes
# the test server's path known to the test as DESPATCH_TESTSERVER_PATH.
# SERVER: the test starts the despatch test server (in the ThreadSanitizer
# build, the one built without the sanitizer). GRABS: the test saves
# its grabs in its build folder (GRAB_DIR). WEB: the test shows web pages
# (the browser runs headless without its sandbox, with a longer time-out;
# label "web").
function(despatch_test name)
  cmake_parse_arguments(T "SERVER;GRABS;WEB" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} platform GTest::gtest Qt6::Test)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  if(TARGET readability)
    target_link_libraries(${name} PRIVATE readability)
  endif()
  if(T_SERVER AND DESPATCH_TSAN)
    # The server itself is built without the sanitizer (testserver/CMakeLists.txt).
    add_dependencies(${name} testserver_plain)
    target_compile_definitions(${name} PRIVATE DESPATCH_TESTSERVER_PATH="${DESPATCH_PLAIN_TESTSERVER}")
  elseif(T_SERVER)
    add_dependencies(${name} despatch-testserver)
    target_compile_definitions(${name} PRIVATE
      DESPATCH_TESTSERVER_PATH="$<TARGET_FILE:despatch-testserver>")
  endif()
  if(T_GRABS)
    target_compile_definitions(${name} PRIVATE GRAB_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  endif()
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
