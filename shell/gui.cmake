# The windows of both programs: main window from resource tables, view
# widget, GUI host with worker-thread runs, About boxes, start-up.
file(GLOB SHELL_GUI_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/gui/*.cpp)
add_library(shell_gui STATIC ${SHELL_GUI_SOURCES} ${CMAKE_CURRENT_LIST_DIR}/resources/shell.qrc)
set_target_properties(shell_gui PROPERTIES AUTOMOC ON AUTORCC ON)
target_link_libraries(shell_gui PUBLIC platform_qt)
# The lock indicators and the window manager's close request come from the X
# server itself.
find_package(X11)
if(X11_FOUND AND X11_Xkb_FOUND)
  target_link_libraries(shell_gui PRIVATE X11::X11)
  target_compile_definitions(shell_gui PRIVATE SIM_HAVE_X11=1)
endif()
