# The files of a store as the built program leaves them: their modes, and
# an index file's name that another user turned into a link or a pipe.
add_test(NAME cli.storeFiles
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/../storeFiles.sh
                 $<TARGET_FILE:chaffsift> ${fixtureDir})
set_tests_properties(cli.storeFiles PROPERTIES LABELS cli TIMEOUT 600)

# Learning one message a run through the store's journal, and undoing only
# what the store learned.
add_test(NAME cli.journal
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/../journal.sh
                 $<TARGET_FILE:chaffsift> ${fixtureDir})
set_tests_properties(cli.journal PROPERTIES LABELS cli TIMEOUT 600)
