target_link_libraries(${name} PRIVATE shell_cli)
