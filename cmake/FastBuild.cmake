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
    target_precompile_headers(testpch PRIVATE ${DESPATCH_PCH_HEADERS} <gtest/gtest.h>)
  endif()
endfunction()
