include(${CMAKE_CURRENT_LIST_DIR}/qt_window_x11_test.cmake)
