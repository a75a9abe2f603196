# Command-line front end shared by both programs.
file(GLOB SHELL_CLI_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/cli/*.cpp)
add_library(shell_cli STATIC ${SHELL_CLI_SOURCES})
target_link_libraries(shell_cli PUBLIC platform)
if(SIM_HAVE_QT)
  target_link_libraries(shell_cli PUBLIC platform_qt)
  target_compile_definitions(shell_cli PUBLIC SIM_HAVE_QT=1)
endif()
