# The win32 build of the converter, run under Wine, writes the same files byte
# for byte as the native build, for every job of the sample disc.
if(WIN32)
  set(QAR_NATIVE_CLI "${CMAKE_SOURCE_DIR}/build/native/qarconv" CACHE FILEPATH
      "Native qarconv that the win32 build is compared with")
  add_test(NAME native_vs_win32
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/scripts/native_vs_win32.sh
                   ${QAR_NATIVE_CLI} $<TARGET_FILE:qarconv> ${CMAKE_BINARY_DIR}/native-vs-win32)
  set_tests_properties(native_vs_win32 PROPERTIES TIMEOUT 900)
endif()
