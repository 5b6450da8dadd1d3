# Tab among 1,000 to 20,000 text boxes beside one walk of the same list: bench/tab_focus.
# A Tab touches no GL, so it needs no window; the program still links the real GL (glreal)
# that the toolkit's drawing calls.
add_executable(bench_tab_focus ${CMAKE_CURRENT_SOURCE_DIR}/tab_focus.cpp)
target_link_libraries(bench_tab_focus PRIVATE toolkit glreal)
set_target_properties(bench_tab_focus PROPERTIES OUTPUT_NAME tab_focus
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
