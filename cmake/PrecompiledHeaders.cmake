# Precompiled headers: most of a build is GCC parsing the same Qt headers again in every file,
# so they are parsed once and reused:
#   - cmake/pch/library.h, built by LibraryPch and reused by App, the host, the development
#     server and the benchmarks;
#   - cmake/pch/tests.h (the library's set plus Qt Test), built with TestSupport and reused by
#     every test suite.
# -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON builds without them (to check that each file includes
# what it uses).
#
# GCC takes a precompiled header only into a compile with the same code-generation flags and
# the same definition of every macro that was defined when it was made. Hence:
#   - programs compile position-independent like the libraries (they still link as PIE): GCC
#     refuses a header made with -fPIC in a -fPIE compile;
#   - LibraryPch carries only what App shows its users (Qt D-Bus among them, for the desktop
#     portal, so QT_DBUS_LIB is defined alike everywhere), and the test header is made in the folder of the suites
#     (Qt Test defines QT_TESTCASE_BUILDDIR per folder).
set(CMAKE_CXX_COMPILE_OPTIONS_PIE ${CMAKE_CXX_COMPILE_OPTIONS_PIC})
# A header that cannot be used is a warning, and warnings are bugs.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Winvalid-pch>)

set(PENVIRA_PCH_TESTS ${CMAKE_CURRENT_LIST_DIR}/pch/tests.h)

add_library(LibraryPch OBJECT ${CMAKE_CURRENT_LIST_DIR}/pch/anchor.cpp)
target_link_libraries(LibraryPch PRIVATE
  Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::DBus Qt6::Svg QCoro6::Core QCoro6::Network)
target_precompile_headers(LibraryPch PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pch/library.h)

# Takes the library's header into `target`. Inline functions are hidden in all of them: the App
# library exports only what it defines out of line (a third fewer dynamic symbols to look up
# and keep mapped at start), and the header must be made with the flag its users compile with.
set_target_properties(LibraryPch PROPERTIES VISIBILITY_INLINES_HIDDEN ON)
function(penvira_reuse_library_pch target)
  target_precompile_headers(${target} REUSE_FROM LibraryPch)
  set_target_properties(${target} PROPERTIES VISIBILITY_INLINES_HIDDEN ON)
endfunction()
