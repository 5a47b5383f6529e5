# What makes the build quicker: precompiled headers, the linker, unity builds,
# moc only where needed. What a cold build costs is the number of units more
# than their optimisation: every unit built with a precompiled header pays a
# fixed cost (the header mapped in, and its pending template instantiations
# done again: 12.8 s of CPU for an empty test unit, 7.7 s for an empty layer
# unit on a busy eight-core machine), while -O2 for -O3, -O1 for moc units
# and GCC's collector parameters each changed a unit's time by under 10 %.
#
# Precompiled headers. Nearly every unit includes the same Qt widget, core
# and standard headers (and every test GoogleTest's), which cost more to parse
# than most units' own code: they are parsed once per kind of unit instead.
#   - the layers, the test server, the test support libraries and the
#     benchmarks use the one header of `platform` (all built alike, with the
#     build type's optimisation);
#   - the test programs use the one header of `testpch`, built as they are:
#     without optimisation (the programs drive windows and the test server;
#     the code they test is in the layers, built with the build type's).
# Only headers of Debian's packages go in, so an edit to the project's own
# headers never makes them again. DESPATCH_PCH=OFF builds without them.
option(DESPATCH_PCH "Build with precompiled headers" ON)

set(DESPATCH_PCH_HEADERS
  <algorithm> <array> <cmath> <functional> <map> <memory> <optional> <utility> <vector>
  <QAbstractTableModel> <QApplication> <QByteArray> <QCheckBox> <QColor> <QComboBox>
  <QCoreApplication> <QDateEdit> <QDateTime> <QDialog> <QDir> <QFile> <QFileInfo> <QFont>
  <QFormLayout> <QFrame> <QGridLayout> <QHBoxLayout> <QHeaderView> <QKeyEvent> <QLabel>
  <QLineEdit> <QList> <QListWidget> <QLocale> <QMenu> <QPainter> <QPlainTextEdit> <QPointer>
  <QPushButton> <QRegularExpression> <QScreen> <QSpinBox> <QString> <QStringList>
  <QStyledItemDelegate> <QTableView> <QTableWidget> <QTcpSocket> <QTimer> <QToolButton>
  <QTreeWidget> <QVBoxLayout> <QWidget>
  <pugixml.hpp>)

# The test programs' optimisation: none (see above). A build with the
# sanitizers is a Debug build and has none anyway.
set(DESPATCH_TEST_OPTIMISE -O0)

if(DESPATCH_PCH)
  # ccache takes units built with a precompiled header only when told that
  # the header's time stamps and __DATE__/__TIME__ do not matter.
  if(CCACHE_PROGRAM)
    find_program(ENV_PROGRAM env REQUIRED)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${ENV_PROGRAM}
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${CCACHE_PROGRAM})
  endif()
endif()

# The linker: lld where it is installed. Each of the many test programs
# links the large static layers, which the system's default linker takes
# three times as long to do.
find_program(LLD_PROGRAM ld.lld)
if(LLD_PROGRAM)
  add_link_options(-fuse-ld=lld)
endif()

# despatch_pch(<target>): the layers' precompiled header for <target>.
function(despatch_pch target)
  if(NOT DESPATCH_PCH)
    return()
  endif()
  if(target STREQUAL "platform")
    target_precompile_headers(platform PRIVATE ${DESPATCH_PCH_HEADERS})
  else()
    target_precompile_headers(${target} REUSE_FROM platform)
  endif()
endfunction()

# testpch: the test programs' precompiled header (and the one test main
# every program links, built once).
function(despatch_test_pch)
  file(WRITE ${CMAKE_BINARY_DIR}/testpch.cpp "// The test programs' precompiled header is built with this unit.\n")
  add_library(testpch STATIC ${CMAKE_BINARY_DIR}/testpch.cpp)
  target_link_libraries(testpch PRIVATE platform Qt6::Widgets Qt6::Network pugixml::pugixml GTest::gtest)
  target_compile_options(testpch PRIVATE ${DESPATCH_TEST_OPTIMISE})
  set_target_properties(testpch PROPERTIES AUTOMOC OFF)
  if(DESPATCH_PCH)
    # QtTest's own headers cannot go in (they read macros that name each
    # program's folder), but most of what they include can.
    target_precompile_headers(testpch PRIVATE ${DESPATCH_PCH_HEADERS}
      <QAbstractItemModel> <QBitArray> <QCborArray> <QCborMap> <QCborValue> <QDebug> <QEventLoop>
      <QHostAddress> <QIcon> <QImage> <QKeySequence> <QMetaEnum> <QNetworkCookie> <QNetworkReply>
      <QPixmap> <QPointingDevice> <QRegion> <QThread> <QUrl> <QUuid> <QVector2D> <QVector3D>
      <QVector4D> <QWindow> <QtCore/qtestsupport_core.h> <QtGui/qtestsupport_gui.h>
      <QtWidgets/qtestsupport_widgets.h>
      <gtest/gtest.h>)
  endif()
endfunction()

# Unity builds: the units of a layer (and of the test server) are compiled
# in groups (and each test program's units as one, despatch_test_unity; the
# programs of a test folder as one executable, DESPATCH_TEST_BUNDLES),
# each group one unit that includes them, so that the headers they share are
# read once per group. A group holds up to DESPATCH_UNITY_GROUP units of one
# library, in path order across its folders: most of a unit's cost is the
# headers it reads (the window and frame headers, Qt's beyond the
# precompiled ones), so a few large groups cost far less than many small
# ones (docs/architecture.md gives the figures). A new unit moves the later groups of its
# library. The units of a group share one translation unit, so a name in an
# unnamed namespace (or a file's own helper) must be unique within its
# library: the compiler says so when two clash, but not when two helpers of
# one name differ in their parameters, and a call may then take the other
# unit's, so give each helper a name of its own. DESPATCH_UNITY=OFF compiles
# each unit alone (quicker to rebuild after an edit).
option(DESPATCH_UNITY "Build the layers, the test server and each test program in unity groups" ON)
set(DESPATCH_UNITY_GROUP 32)

function(despatch_unity target)
  if(NOT DESPATCH_UNITY)
    return()
  endif()
  get_target_property(_sources ${target} SOURCES)
  list(FILTER _sources INCLUDE REGEX "\\.cpp$")
  list(SORT _sources)
  set(_count 0)
  foreach(_s ${_sources})
    math(EXPR _chunk "${_count} / ${DESPATCH_UNITY_GROUP}")
    string(MAKE_C_IDENTIFIER "${target}_${_chunk}" _group)
    set_source_files_properties(${_s} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${_group})
    math(EXPR _count "${_count} + 1")
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # A unit of a group is an included file to the compiler, which then warns
  # of every class of its own with a member of a type of its unnamed
  # namespace, as it would in a header shared by several units.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()

# despatch_automoc(<target>): Qt's meta-object compiler runs only for a
# target whose own files (or the header beside each unit) declare
# meta-objects. Every other target would build an empty moc unit, and an
# empty unit still costs the whole precompiled header.
function(despatch_automoc target)
  get_target_property(_sources ${target} SOURCES)
  get_target_property(_dir ${target} SOURCE_DIR)
  set(_moc OFF)
  foreach(_s ${_sources})
    if(NOT IS_ABSOLUTE ${_s})
      set(_s ${_dir}/${_s})
    endif()
    string(REGEX REPLACE "\\.cpp$" ".h" _h ${_s})
    foreach(_f ${_s} ${_h})
      if(EXISTS ${_f} AND NOT IS_DIRECTORY ${_f})
        file(STRINGS ${_f} _meta REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|#include \".*\\.moc\"")
        if(_meta)
          set(_moc ON)
        endif()
      endif()
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC ${_moc})
endfunction()

# despatch_test_unity(<program>): a test program's own units compiled as one
# unit (DESPATCH_UNITY). Each unit pays the test header's fixed cost (the
# header's pending template instantiations are done again in every unit that
# uses it: several seconds, most of a small test's compile); one unit per
# program pays it once. Names in the unnamed namespaces (and file-local
# helpers) must therefore differ within a program (within a folder, with
# DESPATCH_TEST_BUNDLES). A program built within its folder's bundle is built
# so only when asked for by name.
# Test bundles: the test programs of one folder (those sharing the test main
# and needing no moc of their own) built as one executable of one unit
# (despatch_test_bundle, cmake/Layers.cmake), so that a folder pays the test
# header's fixed cost and a link once instead of once per program. Every
# program keeps its CTest entry, which runs only its tests in a process of
# its own (`<folder>_test_bundle --test-program=<program>`), and its target
# (built only when named). Names in the unnamed namespaces (and file-local
# helpers, fixtures and tests) must therefore differ within a folder. The
# sanitizer builds build the programs apart (their scripts build, run and
# delete them by name).
option(DESPATCH_TEST_BUNDLES "Build the test programs of a folder as one executable" ON)

function(despatch_test_unity target)
  if(NOT DESPATCH_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE 0)
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()
