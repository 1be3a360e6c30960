# The end-to-end tests on a real X server: each program starts a private Xvfb
# and presses the windows through the server's test extension.
find_package(PkgConfig REQUIRED)
pkg_check_modules(XCB_XTEST REQUIRED IMPORTED_TARGET xcb xcb-xtest)
foreach(name x11_test_batch_window x11_test_main_window x11_test_page_input)
  add_executable(${name} ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp)
  tally_executable(${name})
  target_link_libraries(${name} PRIVATE tally_test_support PkgConfig::XCB_XTEST)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # The programs they start: the real start-up with hooks, and the program.
  target_compile_definitions(${name} PRIVATE TALLY_STARTUP_PROBE="$<TARGET_FILE:tally_startup_probe>"
    TALLY_PROGRAM="$<TARGET_FILE:tally_hawk>")
  add_dependencies(${name} tally_startup_probe tally_hawk)
  tally_test(${name})
endforeach()
