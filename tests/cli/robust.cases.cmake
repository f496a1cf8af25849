# The dictionary under concurrent readers and a rewriting trainer, and
# writes that meet a full disk (a file-size limit), with the built program.
add_test(NAME cli.concurrency
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/../concurrency.sh
                 $<TARGET_FILE:chaffsift>)
set_tests_properties(cli.concurrency PROPERTIES LABELS cli TIMEOUT 600)
