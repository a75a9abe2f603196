find_package(Qt6 COMPONENTS Test REQUIRED)
target_link_libraries(${name} PRIVATE quillet_program dunmere_program Qt6::Test)
