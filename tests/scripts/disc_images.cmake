# Disc images made by genisoimage and xorriso convert to the same files, byte
# for byte, as the folder tree they were made from.
if(NOT WIN32)
  add_test(NAME disc_images
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/scripts/disc_images.sh $<TARGET_FILE:qarconv>
                   ${CMAKE_BINARY_DIR}/disc-images)
  set_tests_properties(disc_images PROPERTIES TIMEOUT 300)
endif()
