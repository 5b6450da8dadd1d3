# The index walks beside the file system's floor, on the local disk and on a
# simulated network disk, and one locked sale: bench/walk. The network disk is
# the open_wait shim, which bench/walk preloads into a second run of itself.
add_library(open_wait MODULE ${CMAKE_CURRENT_SOURCE_DIR}/open_wait.cpp)
target_link_libraries(open_wait PRIVATE ${CMAKE_DL_LIBS})
set_target_properties(open_wait PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

add_executable(bench_walk ${CMAKE_CURRENT_SOURCE_DIR}/walk.cpp)
target_link_libraries(bench_walk PRIVATE bookstore ${CMAKE_DL_LIBS})
target_compile_definitions(bench_walk PRIVATE TAVORA_OPEN_WAIT_SHIM="$<TARGET_FILE:open_wait>")
add_dependencies(bench_walk open_wait)
set_target_properties(bench_walk PROPERTIES OUTPUT_NAME walk
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
