# The end-to-end tests on a real X server: the program starts a private Xvfb
# and presses the windows through the server's test extension.
find_package(PkgConfig REQUIRED)
pkg_check_modules(XCB_XTEST REQUIRED IMPORTED_TARGET xcb xcb-xtest)
add_executable(x11_test_batch_window ${CMAKE_CURRENT_LIST_DIR}/x11_test_batch_window.cpp)
tally_executable(x11_test_batch_window)
target_link_libraries(x11_test_batch_window PRIVATE tally_test_support PkgConfig::XCB_XTEST)
set_target_properties(x11_test_batch_window PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_test(NAME x11_test_batch_window COMMAND x11_test_batch_window)
set_tests_properties(x11_test_batch_window PROPERTIES ENVIRONMENT "${TEST_ENV}" TIMEOUT 600)
