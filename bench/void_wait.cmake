# A till's longest wait beside voids over a long journal: bench/void_wait LINES [VOIDS].
add_executable(bench_void_wait ${CMAKE_CURRENT_SOURCE_DIR}/void_wait.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/lock_holds.cpp)
target_link_libraries(bench_void_wait PRIVATE bookstore ${CMAKE_DL_LIBS})
set_target_properties(bench_void_wait PROPERTIES OUTPUT_NAME void_wait
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
