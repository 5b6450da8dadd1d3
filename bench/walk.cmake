# The index walk beside the file system's floor, and one locked sale: bench/walk.
add_executable(bench_walk ${CMAKE_CURRENT_SOURCE_DIR}/walk.cpp)
target_link_libraries(bench_walk PRIVATE bookstore)
set_target_properties(bench_walk PROPERTIES OUTPUT_NAME walk
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
