# The native install below a temporary prefix: the converter, its man page
# against --help, its bash completion.
if(NOT WIN32)
  add_test(NAME install
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/install.sh ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR}
                   ${CMAKE_BINARY_DIR}/install-test)
endif()
