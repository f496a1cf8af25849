# The procmail and maildrop recipes of contrib/, run by the real agents.
add_test(NAME cli.delivery
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/../delivery.sh
                 $<TARGET_FILE:chaffsift> ${PROJECT_SOURCE_DIR})
set_tests_properties(cli.delivery PROPERTIES LABELS cli)
# The Dovecot set-up of contrib/dovecot, run by a private Dovecot; skipped
# (77) where Dovecot is missing and cannot be installed, or will not start.
# Installing it takes minutes, so scripts/test installs it beforehand.
add_test(NAME cli.dovecot
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/../dovecot.sh
                 $<TARGET_FILE:chaffsift> ${PROJECT_SOURCE_DIR})
set_tests_properties(cli.dovecot PROPERTIES LABELS cli SKIP_RETURN_CODE 77
                                            TIMEOUT 1200)
