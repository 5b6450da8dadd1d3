# A till's longest wait beside an import over a long index: bench/import_wait ENTRIES.
add_executable(bench_import_wait ${CMAKE_CURRENT_SOURCE_DIR}/import_wait.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/lock_holds.cpp)
target_link_libraries(bench_import_wait PRIVATE bookstore ${CMAKE_DL_LIBS})
set_target_properties(bench_import_wait PROPERTIES OUTPUT_NAME import_wait
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
