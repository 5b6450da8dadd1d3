# tavora-shop backup beside tar of the same directory, and a till's wait for the
# lock while it runs: bench/backup.
add_executable(bench_backup ${CMAKE_CURRENT_SOURCE_DIR}/backup.cpp)
target_link_libraries(bench_backup PRIVATE bookstore test_support)
set_target_properties(bench_backup PROPERTIES OUTPUT_NAME backup
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
