# bench/make_table.py on a small report and its baseline: medians chosen from
# aggregates or taken over repetitions, rates and counters, a skipped row, the
# ratio to the baseline, and no folder of the machine that ran it.
execute_process(
  COMMAND python3 ${SOURCE_DIR}/bench/make_table.py --baseline ${SOURCE_DIR}/tests/bench/make_table_baseline.json
          ${SOURCE_DIR}/tests/bench/make_table_current.json -o ${OUTPUT}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make_table.py failed: ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${SOURCE_DIR}/tests/bench/make_table_expected.md
                RESULT_VARIABLE differs)
if(differs)
  execute_process(COMMAND diff -u ${SOURCE_DIR}/tests/bench/make_table_expected.md ${OUTPUT})
  message(FATAL_ERROR "the table differs from tests/bench/make_table_expected.md")
endif()
