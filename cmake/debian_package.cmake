# The Debian package that scripts/release.sh makes with CPack (QAR_PACKAGE):
# /usr/bin/qarconv, the manual page gzipped (in English, and in Japanese in
# ja/man1), the bash completion, and in
# /usr/share/doc/qarconv the machine-readable copyright, the changelog in
# Debian's form (from CHANGELOG.md), the project's CHANGELOG.md and the
# third-party notices. Every generated file is made the same way each time
# (gzip -n keeps no name or time), so that a build of one commit gives one
# package.
set(QAR_MAINTAINER "the qarconv authors <qarconv@users.noreply.invalid>")
set(QAR_PACKAGE_FILES ${CMAKE_BINARY_DIR}/package)
find_program(GZIP gzip REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# gzip FROM into TO, with no name or time inside.
set(QAR_GZIP sh -c "\"$0\" -9 -n -c \"$1\" > \"$2\"" ${GZIP})
add_custom_command(OUTPUT ${QAR_PACKAGE_FILES}/qarconv.1.gz ${QAR_PACKAGE_FILES}/ja/qarconv.1.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QAR_PACKAGE_FILES}/ja
  COMMAND ${QAR_GZIP} ${CMAKE_BINARY_DIR}/qarconv.1 ${QAR_PACKAGE_FILES}/qarconv.1.gz
  COMMAND ${QAR_GZIP} ${CMAKE_BINARY_DIR}/qarconv.ja.1 ${QAR_PACKAGE_FILES}/ja/qarconv.1.gz
  DEPENDS ${CMAKE_BINARY_DIR}/qarconv.1 ${CMAKE_BINARY_DIR}/qarconv.ja.1
  VERBATIM)
add_custom_command(OUTPUT ${QAR_PACKAGE_FILES}/changelog.gz ${QAR_PACKAGE_FILES}/CHANGELOG.md.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QAR_PACKAGE_FILES}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/packaging/debian_changelog.py ${CMAKE_SOURCE_DIR}/CHANGELOG.md
          ${QAR_MAINTAINER} ${QAR_PACKAGE_FILES}/changelog
  COMMAND ${QAR_GZIP} ${QAR_PACKAGE_FILES}/changelog ${QAR_PACKAGE_FILES}/changelog.gz
  COMMAND ${QAR_GZIP} ${CMAKE_SOURCE_DIR}/CHANGELOG.md ${QAR_PACKAGE_FILES}/CHANGELOG.md.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG.md ${CMAKE_SOURCE_DIR}/packaging/debian_changelog.py
  VERBATIM)
add_custom_target(qar_package_files ALL
  DEPENDS ${QAR_PACKAGE_FILES}/qarconv.1.gz ${QAR_PACKAGE_FILES}/ja/qarconv.1.gz ${QAR_PACKAGE_FILES}/changelog.gz ${QAR_PACKAGE_FILES}/CHANGELOG.md.gz)

set(QAR_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/qarconv)
install(FILES ${QAR_PACKAGE_FILES}/qarconv.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${QAR_PACKAGE_FILES}/ja/qarconv.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/ja/man1)
install(FILES packaging/copyright THIRD-PARTY-NOTICES ${QAR_PACKAGE_FILES}/changelog.gz
              ${QAR_PACKAGE_FILES}/CHANGELOG.md.gz
        DESTINATION ${QAR_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qarconv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${QAR_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QAR_MAINTAINER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converter of a PS2 fighting game's data to BMP, PNG and WAV")
set(CPACK_PACKAGE_DESCRIPTION
    "qarconv turns the data files of a PS2 fighting game, read from its disc\n"
    "folder tree or from an ISO 9660 image of the disc in place, into ordinary\n"
    "PC files: every picture it knows becomes a BMP or PNG file, every voice\n"
    "clip a WAV file. It can list what a disc holds without writing anything,\n"
    "write a catalogue page of what it converted, and pack sprite sheets into\n"
    "atlases.\n"
    "\n"
    "No game is needed to try it: qarconv sample-disc writes a synthetic game\n"
    "tree that holds every format the converter reads.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
include(CPack)
