target_compile_definitions(${name} PRIVATE RESULTS_CSV_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/csv/read_results_csv.py")
