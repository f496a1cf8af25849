# The procmail and maildrop recipes of contrib/, run by the real agents.
add_test(NAME cli.delivery
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/../delivery.sh
                 $<TARGET_FILE:chaffsift> ${PROJECT_SOURCE_DIR})
set_tests_properties(cli.delivery PROPERTIES LABELS cli)
