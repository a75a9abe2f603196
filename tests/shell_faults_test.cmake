# Runs both built programs.
add_dependencies(${name} Dunmere Quillet0.2b)
target_compile_definitions(${name} PRIVATE DUNMERE_EXE="$<TARGET_FILE:Dunmere>" QUILLET_EXE="$<TARGET_FILE:Quillet0.2b>")
if(SIM_HAVE_QT)
  target_compile_definitions(${name} PRIVATE SIM_HAVE_QT=1)
endif()
