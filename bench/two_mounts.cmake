# A sale, sales alternating between two mounts and the read-ahead search on a
# shared disk beside the local disk: bench/two_mounts; bench/cephfs.sh runs it
# on a one-host CephFS.
add_executable(bench_two_mounts ${CMAKE_CURRENT_SOURCE_DIR}/two_mounts.cpp)
target_link_libraries(bench_two_mounts PRIVATE bookstore)
set_target_properties(bench_two_mounts PROPERTIES OUTPUT_NAME two_mounts
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
