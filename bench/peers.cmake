# The peers of the window benchmarks: tavora's start screen in FLTK 1.3 and in Dear
# ImGui (GLUT and OpenGL2 back ends), each built only when Debian's package for it is
# present (scripts/deps.sh installs them); bench/run-window-benches.sh measures them
# beside tavora when they are built.
find_program(FLTK_CONFIG fltk-config)
find_path(IMGUI_INCLUDE_DIR imgui.h PATH_SUFFIXES imgui)
find_library(IMGUI_LIBRARY NAMES libimgui.a imgui)
find_library(STB_LIBRARY NAMES libstb.so stb)

if(FLTK_CONFIG)
  execute_process(COMMAND ${FLTK_CONFIG} --cxxflags OUTPUT_VARIABLE FLTK_CXXFLAGS
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${FLTK_CONFIG} --ldflags OUTPUT_VARIABLE FLTK_LDFLAGS
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  separate_arguments(FLTK_CXXFLAGS)
  separate_arguments(FLTK_LDFLAGS)
  add_executable(bench_fltk_till ${CMAKE_CURRENT_SOURCE_DIR}/peers/fltk_till.cpp)
  target_compile_options(bench_fltk_till PRIVATE ${FLTK_CXXFLAGS})
  target_link_libraries(bench_fltk_till PRIVATE ${FLTK_LDFLAGS})
  set_target_properties(bench_fltk_till PROPERTIES OUTPUT_NAME fltk_till
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
else()
  message(STATUS "FLTK peer of the window benchmarks skipped: no fltk-config (libfltk1.3-dev)")
endif()

if(IMGUI_INCLUDE_DIR AND IMGUI_LIBRARY AND STB_LIBRARY
   AND EXISTS ${IMGUI_INCLUDE_DIR}/backends/imgui_impl_glut.h)
  add_executable(bench_imgui_till ${CMAKE_CURRENT_SOURCE_DIR}/peers/imgui_till.cpp)
  target_include_directories(bench_imgui_till SYSTEM PRIVATE ${IMGUI_INCLUDE_DIR}
    ${IMGUI_INCLUDE_DIR}/backends)
  target_link_libraries(bench_imgui_till PRIVATE ${IMGUI_LIBRARY} ${STB_LIBRARY} GLUT::GLUT
    OpenGL::GL)
  set_target_properties(bench_imgui_till PROPERTIES OUTPUT_NAME imgui_till
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
else()
  message(STATUS "Dear ImGui peer of the window benchmarks skipped: no imgui with its GLUT "
    "back end, or no stb (libimgui-dev, libstb-dev)")
endif()
