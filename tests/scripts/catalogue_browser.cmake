# The catalogue page in headless Chromium, driven by Selenium: its entries,
# pictures, sounds and filters against the listing, and nothing asked for
# outside the output folder.
if(NOT WIN32)
  add_test(NAME catalogue_browser
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/scripts/catalogue_browser.py $<TARGET_FILE:qarconv>
                   ${CMAKE_BINARY_DIR}/catalogue-browser)
  set_tests_properties(catalogue_browser PROPERTIES TIMEOUT 180)
endif()
