# Where an installation puts what: one place for the install rules
# (cmake/Packaging.cmake) and for the programs and pages that name the guide.
# The docs keep the sources' layout (README.md above docs/ and examples/), so
# that every link between them holds in the installed copy as in the sources.
#   Linux:   <prefix>/bin, <prefix>/share/man/man1, and in
#            <prefix>/share/doc/tsn2midi the README, the guide in docs/ and
#            the examples in examples/.
#   Windows: one folder (the zip): the programs and the README at its top, the
#            guide in docs/, the examples in examples/, the man pages in man/.
include(GNUInstallDirs)
# TSN_DOC_TOP: the folder of the README, the docs and the examples as the man
# pages name it, ending with a slash. A Windows installation can be unpacked
# anywhere: there the man pages name the folders beside the programs.
if(WIN32)
  set(TSN_INSTALL_BINDIR .)
  set(TSN_INSTALL_MANDIR man)
  set(TSN_INSTALL_READMEDIR .)
  set(TSN_INSTALL_DOCDIR docs)
  set(TSN_INSTALL_EXAMPLESDIR examples)
  set(TSN_DOC_TOP "")
else()
  set(TSN_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
  set(TSN_INSTALL_MANDIR ${CMAKE_INSTALL_MANDIR}/man1)
  set(TSN_INSTALL_READMEDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PROJECT_NAME})
  set(TSN_INSTALL_DOCDIR ${TSN_INSTALL_READMEDIR}/docs)
  set(TSN_INSTALL_EXAMPLESDIR ${TSN_INSTALL_READMEDIR}/examples)
  set(TSN_DOC_TOP ${CMAKE_INSTALL_PREFIX}/${TSN_INSTALL_READMEDIR}/)
endif()
# The guide's folder, also for the banner of a program copied out of its
# installation.
set(TSN_GUIDE_DIR ${TSN_DOC_TOP}docs)
