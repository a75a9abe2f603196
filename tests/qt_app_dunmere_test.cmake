find_package(Qt6 COMPONENTS Test REQUIRED)
target_link_libraries(${name} PRIVATE dunmere_program Qt6::Test)
