# tavora-shop's peak memory per command over a large journal and a large CSV,
# against 64 MiB: bench/memory.
add_executable(bench_memory ${CMAKE_CURRENT_SOURCE_DIR}/memory.cpp)
target_link_libraries(bench_memory PRIVATE bookstore test_support)
set_target_properties(bench_memory PROPERTIES OUTPUT_NAME memory
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
