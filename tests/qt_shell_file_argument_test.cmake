# Runs both built programs' windows offscreen.
add_dependencies(${name} Quillet0.2b Dunmere)
target_link_libraries(${name} PRIVATE shell_gui shell_cli)
target_compile_definitions(${name} PRIVATE QUILLET_EXE="$<TARGET_FILE:Quillet0.2b>"
                                           DUNMERE_EXE="$<TARGET_FILE:Dunmere>")
