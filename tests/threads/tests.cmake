# The ordered pipeline, the items handed over with ticks and the CSV record
# stream built on the pipeline, once more under ThreadSanitizer, which fails a
# test on a data race. Only code without the engine and Qt goes in, as those
# are not built with it. Its own build folder: `make test-tsan`.
option(TALLY_TSAN "build the thread tests with ThreadSanitizer (make test-tsan)" OFF)
if(TALLY_TSAN)
  add_executable(tsan_test_ordered_pipeline
    ${CMAKE_CURRENT_LIST_DIR}/test_ordered_pipeline.cpp ${CMAKE_CURRENT_LIST_DIR}/test_consume_with_ticks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../io/test_csv_record_batches.cpp
    ${CMAKE_SOURCE_DIR}/io/csv_record_stream.cpp ${CMAKE_SOURCE_DIR}/io/csv_header.cpp
    ${CMAKE_SOURCE_DIR}/text/utf8_check.cpp ${CMAKE_CURRENT_LIST_DIR}/../support/test_main.cpp)
  target_include_directories(tsan_test_ordered_pipeline PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_LIST_DIR}/..)
  target_compile_options(tsan_test_ordered_pipeline PRIVATE ${WARN} -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(tsan_test_ordered_pipeline PRIVATE -fsanitize=thread)
  target_link_libraries(tsan_test_ordered_pipeline PRIVATE GTest::gtest)
  set_target_properties(tsan_test_ordered_pipeline PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME tsan_test_ordered_pipeline COMMAND tsan_test_ordered_pipeline)
  set_tests_properties(tsan_test_ordered_pipeline PROPERTIES LABELS tsan TIMEOUT 600 SKIP_RETURN_CODE 77
    ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1")
endif()
