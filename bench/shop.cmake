# The shop tool's import and export beside floors of plain system calls, and a
# till's sale waiting for the lock during an import: bench/shop.
add_executable(bench_shop ${CMAKE_CURRENT_SOURCE_DIR}/shop.cpp)
target_link_libraries(bench_shop PRIVATE bookstore test_support)
set_target_properties(bench_shop PROPERTIES OUTPUT_NAME shop
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
