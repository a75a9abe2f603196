include(${CMAKE_CURRENT_SOURCE_DIR}/qt_window_x11_test.cmake)
