# The index walks beside the file system's floor, on the local disk and on a
# simulated network disk, and one locked sale: bench/walk. The network disk is the
# tests' slow disk (tests/support/open_wait.cpp), which bench/walk preloads into a
# second run of itself.

add_executable(bench_walk ${CMAKE_CURRENT_SOURCE_DIR}/walk.cpp)
target_link_libraries(bench_walk PRIVATE bookstore ${CMAKE_DL_LIBS})
target_compile_definitions(bench_walk PRIVATE TAVORA_OPEN_WAIT_SHIM="$<TARGET_FILE:open_wait_shim>")
add_dependencies(bench_walk open_wait_shim)
set_target_properties(bench_walk PROPERTIES OUTPUT_NAME walk
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
