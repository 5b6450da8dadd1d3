# The window benchmarks: bench/window_bench drives the programs on an X server
# beside bench/minimal_glut, the least a freeglut program can do; run them with
# bench/run-window-benches.sh BUILD_DIR.
find_package(X11 REQUIRED)

add_executable(bench_minimal_glut ${CMAKE_CURRENT_SOURCE_DIR}/minimal_glut.cpp)
target_link_libraries(bench_minimal_glut PRIVATE GLUT::GLUT OpenGL::GL)
set_target_properties(bench_minimal_glut PROPERTIES OUTPUT_NAME minimal_glut
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

add_executable(bench_window ${CMAKE_CURRENT_SOURCE_DIR}/window_bench.cpp)
target_link_libraries(bench_window PRIVATE X11::X11)
set_target_properties(bench_window PROPERTIES OUTPUT_NAME window_bench
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
