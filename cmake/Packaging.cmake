# What an installation holds (the folders: cmake/InstallDirs.cmake), and the
# packages made of it with CPack: a Debian package on Linux (cpack -G DEB,
# installing under /usr), a zip of one folder for Windows (cpack -G ZIP).
# Included at the end of the top-level CMakeLists.txt, after every program.
set(tsn_programs)
foreach(program tsn2midi mididump midi2tsn tsnfmt tsn2xml tsn-ls)
  if(TARGET ${program})
    list(APPEND tsn_programs ${program})
  endif()
endforeach()
install(TARGETS ${tsn_programs} RUNTIME DESTINATION ${TSN_INSTALL_BINDIR})

# The man pages name the docs at their default place; an installation with
# another prefix names its own.
file(GLOB tsn_man_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.1)
foreach(page ${tsn_man_pages})
  get_filename_component(name ${page} NAME)
  file(READ ${page} text)
  string(REPLACE "/usr/local/share/doc/tsn2midi/" "${TSN_DOC_TOP}" text "${text}")
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/man/${name} CONTENT "${text}")
  install(FILES ${PROJECT_BINARY_DIR}/man/${name} DESTINATION ${TSN_INSTALL_MANDIR})
endforeach()

# The README, the docs and the examples, laid out as in the sources so that
# their links hold. The build folder holds a copy of the docs and the
# examples beside the programs, so that a program run from there names a
# guide that is there (and up to date) before anything is installed.
install(DIRECTORY docs/ DESTINATION ${TSN_INSTALL_DOCDIR})
install(DIRECTORY examples/ DESTINATION ${TSN_INSTALL_EXAMPLESDIR})
install(FILES README.md DESTINATION ${TSN_INSTALL_READMEDIR})
file(GLOB tsn_docs CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
  ${PROJECT_SOURCE_DIR}/docs/*.md ${PROJECT_SOURCE_DIR}/examples/*)
set(tsn_built_docs)
foreach(doc ${tsn_docs})
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${doc}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/${doc} ${PROJECT_BINARY_DIR}/${doc}
    DEPENDS ${PROJECT_SOURCE_DIR}/${doc} VERBATIM)
  list(APPEND tsn_built_docs ${PROJECT_BINARY_DIR}/${doc})
endforeach()
add_custom_target(tsn_docs ALL DEPENDS ${tsn_built_docs})
foreach(program ${tsn_programs})
  add_dependencies(${program} tsn_docs)
endforeach()

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "The tsn2midi developers")
set(CPACK_PACKAGE_CONTACT "The tsn2midi developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converts scores written in TSN, a plain-text music notation, into MIDI files")
set(CPACK_PACKAGE_DESCRIPTION "tsn2midi reads a score written in TSN, a plain-text notation of
notes, durations, dynamics, tempo and ornaments, and writes a Standard MIDI
File. mididump lists, checks and draws MIDI files; midi2tsn turns a MIDI
file back into a score; tsn2xml writes a score as MusicXML sheet music.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-windows-x86_64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  # Depends on the C runtime the programs were linked with, if any.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
