# Also run under an X server of its own with a window manager; the offscreen
# run of the suite skips these tests.
find_package(Qt6 COMPONENTS Test REQUIRED)
target_link_libraries(${name} PRIVATE quillet_program dunmere_program Qt6::Test)
add_test(NAME ${name}_under_xvfb COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/xvfb_window.sh $<TARGET_FILE:${name}>)
set_tests_properties(${name}_under_xvfb PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300
                     ENVIRONMENT "SIM_ARTIFACTS=${PROJECT_BINARY_DIR}/artifacts;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/xvfb_lsan.supp")
