# The release as a user gets it: scripts/release.sh makes dist/ once, then
# the Debian package and the Windows zip are each tried as they are shipped.
# In the win32 tests, where Wine and the Windows tool's driver are at hand;
# the native qarconv is the one that native_vs_win32 compares with.
if(WIN32)
  add_test(NAME release_build COMMAND ${CMAKE_SOURCE_DIR}/scripts/release.sh)
  set_tests_properties(release_build PROPERTIES FIXTURES_SETUP release TIMEOUT 1200)
  add_test(NAME release_package
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/../release/package_test.sh ${CMAKE_SOURCE_DIR}/dist ${QAR_NATIVE_CLI}
                   ${CMAKE_BINARY_DIR}/release-package)
  add_test(NAME release_zip
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/../release/zip_test.sh ${CMAKE_SOURCE_DIR}/dist ${QAR_NATIVE_CLI}
                   $<TARGET_FILE:qar_gui_driver> $<TARGET_FILE:qar_menu_probe> ${CMAKE_BINARY_DIR}/release-zip)
  set_tests_properties(release_package release_zip PROPERTIES FIXTURES_REQUIRED release TIMEOUT 900)
endif()
