# tavora-shop sales over a journal of a million lines beside awk summing its
# amount column, and the journal's size for a year of a busy shop: bench/journal.
add_executable(bench_journal ${CMAKE_CURRENT_SOURCE_DIR}/journal.cpp)
target_link_libraries(bench_journal PRIVATE bookstore test_support)
set_target_properties(bench_journal PROPERTIES OUTPUT_NAME journal
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
