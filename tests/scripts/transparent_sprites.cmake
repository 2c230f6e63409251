# PNG fighter frames and atlases on a transparent index 0: Pillow and
# pngcheck read the files, and a game engine (Phaser, installed by npm from
# tests/engine/package-lock.json into the build folder) draws a frame of an
# atlas in headless Chromium over a ground that must show through.
if(NOT WIN32)
  add_test(NAME transparent_sprites
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/scripts/transparent_sprites.py $<TARGET_FILE:qarconv>
                   ${CMAKE_BINARY_DIR}/transparent-sprites ${CMAKE_CURRENT_SOURCE_DIR}/engine
                   ${CMAKE_BINARY_DIR}/engine-packages)
  set_tests_properties(transparent_sprites PROPERTIES TIMEOUT 180)
endif()
