target_link_libraries(${name} PRIVATE quillet_program)
