find_package(Qt6 COMPONENTS Test REQUIRED)
find_package(X11 REQUIRED)
target_link_libraries(${name} PRIVATE quillet_program dunmere_program Qt6::Test X11::X11)
target_sources(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/x11_session.cpp)
