# The window benchmarks: bench/window_bench drives the programs on an X server beside
# two floors: bench/minimal_glut, the least a freeglut program can do (clear and swap),
# and bench/same_pixels, which draws tavora's start screen with the same plain GL calls.
# The frame counter, libframecount.so (preloaded), counts each program's frames. Run them with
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

add_library(bench_frame_counter SHARED ${CMAKE_CURRENT_SOURCE_DIR}/frame_counter.cpp)
target_link_libraries(bench_frame_counter PRIVATE OpenGL::GLX ${CMAKE_DL_LIBS})
set_target_properties(bench_frame_counter PROPERTIES OUTPUT_NAME framecount
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

# The same-pixels floor draws the script that bench/screen_calls writes from tavora's
# own start screen, recorded over the GL stand-in of the unit tests with the real
# fonts' widths.
add_executable(bench_same_pixels ${CMAKE_CURRENT_SOURCE_DIR}/same_pixels.cpp)
target_link_libraries(bench_same_pixels PRIVATE GLUT::GLUT OpenGL::GLU OpenGL::GL)
set_target_properties(bench_same_pixels PROPERTIES OUTPUT_NAME same_pixels
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
add_executable(bench_screen_calls ${CMAKE_CURRENT_SOURCE_DIR}/screen_calls.cpp)
target_link_libraries(bench_screen_calls PRIVATE tavora_obj app glrecord)
set_target_properties(bench_screen_calls PROPERTIES OUTPUT_NAME screen_calls
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
