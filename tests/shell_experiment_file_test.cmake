# Runs both built programs with --save.
add_dependencies(${name} Quillet0.2b Dunmere)
target_compile_definitions(${name} PRIVATE QUILLET_EXE="$<TARGET_FILE:Quillet0.2b>"
                                           DUNMERE_EXE="$<TARGET_FILE:Dunmere>")
