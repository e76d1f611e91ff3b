# Where an installation puts what: one place for the install rules
# (cmake/Packaging.cmake) and for the programs and pages that name the guide.
#   Linux:   <prefix>/bin, <prefix>/share/man/man1, and the guide with the
#            examples in <prefix>/share/doc/tsn2midi.
#   Windows: one folder (the zip): the programs at its top, the guide in docs/,
#            the examples in examples/, the man pages in man/.
include(GNUInstallDirs)
if(WIN32)
  set(TSN_INSTALL_BINDIR .)
  set(TSN_INSTALL_MANDIR man)
  set(TSN_INSTALL_DOCDIR docs)
  set(TSN_INSTALL_EXAMPLESDIR examples)
else()
  set(TSN_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
  set(TSN_INSTALL_MANDIR ${CMAKE_INSTALL_MANDIR}/man1)
  set(TSN_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PROJECT_NAME})
  set(TSN_INSTALL_EXAMPLESDIR ${TSN_INSTALL_DOCDIR}/examples)
endif()
# The guide's folder as the man pages name it (and the banner, for a program
# copied out of its installation). A Windows installation can be unpacked
# anywhere: there the man pages name the docs folder beside the programs.
if(WIN32)
  set(TSN_GUIDE_DIR ${TSN_INSTALL_DOCDIR})
else()
  set(TSN_GUIDE_DIR ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATAROOTDIR}/doc/${PROJECT_NAME})
endif()
