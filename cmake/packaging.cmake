# What `cmake --install` puts where, the man pages, and the Debian package.
#
#   bin/                  gprnpv and the tools (gprgen, gprcheck, gprmerge,
#                         gprplot, gprsummary)
#   share/gprnpv/slurm/   the Slurm scripts
#   share/gprnpv/examples the sample instances and their expected results
#   share/man/man1/       a man page for every program and tool, made from
#                         its --help and --version by help2man
#   share/doc/gprnpv/     the license (as the Debian copyright file), the
#                         README and the documentation pages
#
# The Python module (python/) installs itself below the same prefix with its
# own install rules; the package takes whatever is installed.
include(GNUInstallDirs)

install(TARGETS gprnpv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS gprgen gprcheck gprmerge RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The scripts as the build copied them, with the version put in.
set(GPR_SCRIPTS gprplot gprsummary)
set(GPR_INSTALLED_SCRIPTS)
foreach(script ${GPR_SCRIPTS})
  if(EXISTS ${PROJECT_BINARY_DIR}/tools/${script})
    list(APPEND GPR_INSTALLED_SCRIPTS ${script})
    install(PROGRAMS ${PROJECT_BINARY_DIR}/tools/${script} DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

install(PROGRAMS ${PROJECT_BINARY_DIR}/share/gprnpv/slurm/submit.sh
                 tools/slurm/shard.sbatch tools/slurm/merge.sbatch tools/slurm/cluster.sh
        DESTINATION ${CMAKE_INSTALL_DATADIR}/gprnpv/slurm)
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/gprnpv/examples USE_SOURCE_PERMISSIONS)

install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
install(FILES LICENSE README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

# Man pages, made when the programs are built: help2man runs each one with
# --help and --version, so the page says what the program itself says.
find_program(GPR_HELP2MAN help2man)
if(GPR_HELP2MAN)
  set(GPR_MAN_DIR ${PROJECT_BINARY_DIR}/man)
  file(MAKE_DIRECTORY ${GPR_MAN_DIR})
  # One SEE ALSO section for every page; the paths below the prefix, which
  # the Debian package sets to /usr at packaging time.
  file(WRITE ${GPR_MAN_DIR}/seealso.h2m.new
       "[SEE ALSO]\n.BR gprnpv (1),\n.BR gprgen (1),\n.BR gprcheck (1),\n.BR gprmerge (1),\n"
       ".BR gprplot (1),\n.BR gprsummary (1).\n.PP\n"
       "Below the installation's prefix (/usr for the Debian package): the documentation pages in\n"
       "${CMAKE_INSTALL_DOCDIR}/docs, the sample instances in\n"
       "${CMAKE_INSTALL_DATADIR}/gprnpv/examples and the Slurm scripts in\n"
       "${CMAKE_INSTALL_DATADIR}/gprnpv/slurm.\n")
  # gprnpv's usage has three forms, the first one the dialogue's.
  file(WRITE ${GPR_MAN_DIR}/gprnpv.h2m.new
       "[SYNOPSIS]\n.B gprnpv\n.br\n"
       ".B gprnpv\n[\\fIOPTION\\fR]... \\fB\\-\\-first\\fR \\fIK\\fR \\fB\\-\\-last\\fR \\fIK\\fR "
       "\\fB\\-\\-negative\\fR \\fIP\\fR \\fB\\-\\-offset\\fR \\fID\\fR \\fB\\-\\-rate\\fR \\fIR\\fR\n.br\n"
       ".B gprnpv\n[\\fIOPTION\\fR]... \\fB\\-\\-negative\\fR \\fIP\\fR \\fB\\-\\-offset\\fR \\fID\\fR "
       "\\fB\\-\\-rate\\fR \\fIR\\fR \\fIFILE\\fR...\n")
  set(GPR_MAN_PAGES)
  # Copied only when they change, so that the pages are made again only then.
  foreach(part seealso gprnpv)
    configure_file(${GPR_MAN_DIR}/${part}.h2m.new ${GPR_MAN_DIR}/${part}.h2m COPYONLY)
  endforeach()
  macro(gpr_manpage name program depends description)
    set(includes --include=${GPR_MAN_DIR}/seealso.h2m)
    set(parts ${GPR_MAN_DIR}/seealso.h2m)
    if(EXISTS ${GPR_MAN_DIR}/${name}.h2m)
      list(APPEND includes --include=${GPR_MAN_DIR}/${name}.h2m)
      list(APPEND parts ${GPR_MAN_DIR}/${name}.h2m)
    endif()
    add_custom_command(
      OUTPUT ${GPR_MAN_DIR}/${name}.1
      COMMAND ${GPR_HELP2MAN} --no-info --no-discard-stderr --name=${description}
              ${includes} --output=${GPR_MAN_DIR}/${name}.1 ${program}
      DEPENDS ${depends} ${parts}
      COMMENT "Man page ${name}.1"
      VERBATIM)
    list(APPEND GPR_MAN_PAGES ${GPR_MAN_DIR}/${name}.1)
  endmacro()
  gpr_manpage(gprnpv $<TARGET_FILE:gprnpv> gprnpv
              "solve batches of max-NPV project scheduling problems with generalized precedence relations")
  gpr_manpage(gprgen $<TARGET_FILE:gprgen> gprgen "generate random project networks with generalized precedence relations")
  gpr_manpage(gprcheck $<TARGET_FILE:gprcheck> gprcheck "check a gprnpv run's results and schedules independently")
  gpr_manpage(gprmerge $<TARGET_FILE:gprmerge> gprmerge "merge the shards of a gprnpv batch into one run's files")
  if("gprplot" IN_LIST GPR_INSTALLED_SCRIPTS)
    gpr_manpage(gprplot ${PROJECT_BINARY_DIR}/tools/gprplot ${PROJECT_SOURCE_DIR}/tools/gprplot
                "draw charts of gprnpv's results and schedules tables")
  endif()
  if("gprsummary" IN_LIST GPR_INSTALLED_SCRIPTS)
    gpr_manpage(gprsummary ${PROJECT_BINARY_DIR}/tools/gprsummary ${PROJECT_SOURCE_DIR}/tools/gprsummary
                "summarise the results tables of a gprnpv study")
  endif()
  add_custom_target(manpages ALL DEPENDS ${GPR_MAN_PAGES})
  install(FILES ${GPR_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "help2man not found: no man pages (Debian: apt-get install help2man)")
endif()

# The Debian package: cpack -G DEB in the build folder makes
# gprnpv_<version>_<arch>.deb. The programs' shared libraries are found by
# dpkg-shlibdeps; the scripts need Debian's python3, the charts and the
# summaries its matplotlib and pandas.
set(CPACK_PACKAGE_NAME gprnpv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The gprnpv authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "max-NPV project scheduling with generalized precedence relations, for computational studies")
set(CPACK_PACKAGE_DESCRIPTION
    "gprnpv solves the resource-unconstrained max-NPV project scheduling problem with minimal and\nmaximal time lags (SS, SF, FS, FF) and a deadline for batches of instance files, exactly. Tools\ngenerate instances, check every result independently, merge batches run in shards (with\nscripts for Slurm), summarise studies and draw charts.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Python module, where the build made it, imports NumPy at once: the
# package then depends on it; pandas stays a recommendation (only the tables
# and batches need it).
if(TARGET gprnpv_core)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3, python3-numpy")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3-matplotlib, python3-pandas, man-db")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3-matplotlib, python3-pandas, python3-numpy, man-db")
endif()
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "parallel, slurm-client, slurmctld, slurmd, munge")
include(CPack)
