# The shop tool's commands on an index grown to a gigabyte, with their peak
# memory and the longest a till's sale waits beside each: bench/big_index.
add_executable(bench_big_index ${CMAKE_CURRENT_SOURCE_DIR}/big_index.cpp)
target_link_libraries(bench_big_index PRIVATE bookstore test_support)
set_target_properties(bench_big_index PROPERTIES OUTPUT_NAME big_index
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
