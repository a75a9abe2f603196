find_package(Qt6 COMPONENTS Test REQUIRED)
target_link_libraries(${name} PRIVATE shell_gui Qt6::Test)
