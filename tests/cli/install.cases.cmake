# Installation into a staging folder, the man page linted, and the man page
# and the bash completion checked against the usage text.
add_test(NAME cli.install
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/../install.sh ${CMAKE_COMMAND}
                 ${CMAKE_BINARY_DIR} ${CMAKE_INSTALL_PREFIX})
set_tests_properties(cli.install PROPERTIES LABELS cli)
