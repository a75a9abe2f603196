# Runs the built program.
add_dependencies(${name} Dunmere)
target_compile_definitions(${name} PRIVATE DUNMERE_PATH="$<TARGET_FILE:Dunmere>")
if(SIM_HAVE_QT)
  target_compile_definitions(${name} PRIVATE DUNMERE_HAS_CHARTS=1)
endif()
