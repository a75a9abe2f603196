# The line's own cases, and a real run on a pseudo-terminal.
add_dependencies(${name} Dunmere)
target_link_libraries(${name} PRIVATE shell_cli util)
target_compile_definitions(${name} PRIVATE DUNMERE_EXE="$<TARGET_FILE:Dunmere>")
