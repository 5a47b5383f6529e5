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
# With DESPATCH_TEST_BUNDLES a program on the shared main (and with no moc of
# its own) is built within its folder's bundle (despatch_test_bundle), which
# its CTest entry runs; its own target is built only when named.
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
  set(_shared_main OFF)
  if(_main IN_LIST T_SOURCES)
    if(NOT T_OWN_MAIN AND TARGET testmain)
      list(REMOVE_ITEM T_SOURCES ${_main})
      list(APPEND T_SOURCES $<TARGET_OBJECTS:testmain>)
      set(_shared_main ON)
    else()
      list(APPEND T_SOURCES ${CMAKE_SOURCE_DIR}/tests/support/TestPrograms.cpp)
    endif()
  endif()
  add_executable(${name} ${T_SOURCES})
  despatch_automoc(${name})
  _despatch_test_unit(${name} "${T_SERVER}" "${T_GRABS}" ${T_LIBS})
  despatch_test_unity(${name})
  get_target_property(_moc ${name} AUTOMOC)
  if(DESPATCH_TEST_BUNDLES AND NOT DESPATCH_SANITIZE AND NOT DESPATCH_TSAN AND _shared_main AND NOT _moc)
    # Built as part of its folder's bundle (despatch_test_bundle); alone
    # only when asked for by name.
    get_filename_component(_folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(_bundle ${_folder}_test_bundle)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON DESPATCH_TEST_SOURCES "${T_SOURCES}")
    set_property(DIRECTORY APPEND PROPERTY DESPATCH_TEST_BUNDLE_PROGRAMS ${name})
    get_property(_deferred DIRECTORY PROPERTY DESPATCH_TEST_BUNDLE_DEFERRED)
    if(NOT _deferred)
      set_property(DIRECTORY PROPERTY DESPATCH_TEST_BUNDLE_DEFERRED ON)
      # (A deferred call's arguments are read when it runs: the name is
      # written into it now.)
      cmake_language(EVAL CODE "cmake_language(DEFER CALL despatch_test_bundle ${_bundle})")
    endif()
    add_test(NAME ${name} COMMAND ${_bundle} --test-program=${name})
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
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

# despatch_test_bundle(<bundle>): the test programs of the current folder
# that share the test main built as one executable <bundle> (called when the
# folder's CMakeLists.txt is done; see DESPATCH_TEST_BUNDLES in
# cmake/FastBuild.cmake). Its one unit (generated) includes every program's
# units once, in the order the programs were declared, and registers which
# units are whose (tests/support/TestPrograms.h); each program's CTest entry
# runs `<bundle> --test-program=<program>`. The bundle links what any of its
# programs links, with their include folders and definitions; a definition
# whose value differs between programs is set anew before each program's
# units (a shared header included first by another program keeps that one's).
function(despatch_test_bundle bundle)
  get_property(_programs DIRECTORY PROPERTY DESPATCH_TEST_BUNDLE_PROGRAMS)
  set(_units "")
  set(_extra "")
  set(_libs "")
  set(_incs "")
  set(_opts "")
  set(_deps "")
  set(_names "")
  set(_table "")
  set(_blocks "")
  # The definitions: the first value of each name for the whole bundle.
  foreach(_p ${_programs})
    get_target_property(_defs ${_p} COMPILE_DEFINITIONS)
    if(_defs)
      foreach(_d ${_defs})
        string(REGEX REPLACE "=.*" "" _n "${_d}")
        if(NOT _n IN_LIST _names)
          list(APPEND _names ${_n})
          set(_value_${_n} "${_d}")
        elseif(NOT "${_value_${_n}}" STREQUAL "${_d}")
          set(_varies_${_n} ON)
        endif()
      endforeach()
    endif()
  endforeach()
  foreach(_p ${_programs})
    get_target_property(_src ${_p} DESPATCH_TEST_SOURCES)
    set(_files "")
    set(_block "// ${_p}\n")
    # This program's value of each definition that differs between programs.
    get_target_property(_defs ${_p} COMPILE_DEFINITIONS)
    foreach(_n ${_names})
      if(_varies_${_n})
        set(_d "${_value_${_n}}")
        foreach(_own ${_defs})
          if(_own MATCHES "^${_n}(=|$)")
            set(_d "${_own}")
          endif()
        endforeach()
        string(REGEX REPLACE "^([^=]*)=" "\\1 " _d "${_d}")
        string(APPEND _block "#undef ${_n}\n#define ${_d}\n")
      endif()
    endforeach()
    foreach(_s ${_src})
      if(_s MATCHES "^\\$<TARGET_OBJECTS:(.+)>$")
        set(_lib ${CMAKE_MATCH_1})
        if(NOT _s IN_LIST _extra)
          list(APPEND _extra ${_s})
        endif()
        get_target_property(_lib_src ${_lib} SOURCES)
        get_target_property(_lib_dir ${_lib} SOURCE_DIR)
        foreach(_o ${_lib_src})
          if(_lib STREQUAL "testmain" OR NOT _o MATCHES "\\.cpp$")
            continue()
          endif()
          get_filename_component(_o ${_o} ABSOLUTE BASE_DIR ${_lib_dir})
          file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${_o})
          string(APPEND _files "\"${_rel}\", ")
        endforeach()
        continue()
      endif()
      get_filename_component(_s ${_s} ABSOLUTE)
      if(NOT _s MATCHES "\\.cpp$")
        if(NOT _s IN_LIST _extra)
          list(APPEND _extra ${_s})
        endif()
        continue()
      endif()
      file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${_s})
      string(APPEND _files "\"${_rel}\", ")
      if(NOT _s IN_LIST _units)
        list(APPEND _units ${_s})
        string(APPEND _block "#include \"${_s}\"\n")
      endif()
    endforeach()
    string(APPEND _blocks "${_block}")
    string(APPEND _table "    {\"${_p}\", {${_files}}},\n")
    foreach(_prop LINK_LIBRARIES INCLUDE_DIRECTORIES COMPILE_OPTIONS MANUALLY_ADDED_DEPENDENCIES)
      get_target_property(_v ${_p} ${_prop})
      if(_v)
        list(APPEND _${_prop} ${_v})
      endif()
    endforeach()
  endforeach()
  set(_unit ${CMAKE_CURRENT_BINARY_DIR}/${bundle}.cpp)
  file(GENERATE OUTPUT ${_unit} CONTENT
"// Generated by despatch_test_bundle (cmake/Layers.cmake): the test programs
// of this folder as one unit.
${_blocks}
#include \"TestPrograms.h\"
namespace {
const bool bundledTestProgramsRegistered = RegisterTestPrograms({
${_table}});
} // namespace
")
  add_executable(${bundle} ${_unit} ${_extra})
  set_target_properties(${bundle} PROPERTIES AUTOMOC OFF)
  foreach(_prop LINK_LIBRARIES INCLUDE_DIRECTORIES COMPILE_OPTIONS MANUALLY_ADDED_DEPENDENCIES)
    if(_${_prop})
      list(REMOVE_DUPLICATES _${_prop})
    endif()
  endforeach()
  target_link_libraries(${bundle} PRIVATE ${_LINK_LIBRARIES})
  target_include_directories(${bundle} PRIVATE ${_INCLUDE_DIRECTORIES})
  target_compile_options(${bundle} PRIVATE ${_COMPILE_OPTIONS})
  foreach(_n ${_names})
    target_compile_definitions(${bundle} PRIVATE "${_value_${_n}}")
  endforeach()
  if(_MANUALLY_ADDED_DEPENDENCIES)
    add_dependencies(${bundle} ${_MANUALLY_ADDED_DEPENDENCIES})
  endif()
  if(DESPATCH_PCH)
    target_precompile_headers(${bundle} REUSE_FROM testpch)
  endif()
endfunction()
