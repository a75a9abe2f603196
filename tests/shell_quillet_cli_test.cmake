# The command-line tests run the built program itself.
add_dependencies(${name} Quillet0.2b)
target_compile_definitions(${name} PRIVATE QUILLET_EXE="$<TARGET_FILE:Quillet0.2b>")
if(SIM_HAVE_QT)
  target_compile_definitions(${name} PRIVATE SIM_HAVE_QT=1)
endif()
