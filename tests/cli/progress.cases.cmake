# The training progress line on a pseudo-terminal, and its absence elsewhere.
add_test(NAME cli.progressOnTerminal
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/../progress.sh
                 $<TARGET_FILE:chaffsift> ${fixtureDir}/pipelineMail.mbox)
set_tests_properties(cli.progressOnTerminal PROPERTIES LABELS cli)
