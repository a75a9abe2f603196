# Installs the build into a temporary prefix and checks what lands there.
add_dependencies(${name} Quillet0.2b Dunmere data_Quillet02b data_Dunmere)
target_compile_definitions(${name} PRIVATE SIM_BUILD_DIR="${PROJECT_BINARY_DIR}" SIM_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                           SIM_APP_ID_PREFIX="${SIM_APP_ID_PREFIX}")
