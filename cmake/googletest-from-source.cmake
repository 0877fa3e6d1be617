# GoogleTest built from Debian's sources (googletest package, /usr/src/googletest) for the
# target of a cross build, where the build machine's libraries cannot be linked. It names its
# targets GTest::gtest, GTest::gtest_main, GTest::gmock, as find_package(GTest) does.
set(quillon_googletest_source /usr/src/googletest CACHE PATH "GoogleTest's sources")
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${quillon_googletest_source} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# Debian's installed headers put GoogleMock's beside GoogleTest's, and the tests include both
# through GTest::gtest_main alone.
target_link_libraries(gtest_main PUBLIC gmock)
