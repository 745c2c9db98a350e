# The install test: installs the build into a directory of its own (as `make install DESTDIR=...`
# does), runs every installed program's --version, checks the man pages and examples, then removes
# it all again with the uninstall script and checks that nothing is left.
# usage: cmake -DBUILD=<build dir> -DSOURCE=<source dir> -DVERSION=<x.y.z> -DPROGRAMS=a;b -DBINDIR=<dir>
#        -P check-install.cmake
set(destdir "${BUILD}/install-test")
file(REMOVE_RECURSE "${destdir}")
set(prefix /usr/local)
set(root "${destdir}${prefix}")

# The component keeps the list of installed files in install_manifest_kivot.txt, so that this test
# does not overwrite the install_manifest.txt of a real `make install`.
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${destdir}
                        ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix} --component kivot
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${out}${err}")
endif()

foreach(program ${PROGRAMS})
  set(path "${root}/bin/${program}")
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "${program} was not installed in bin")
  endif()
  execute_process(COMMAND "${path}" --version WORKING_DIRECTORY "${destdir}" TIMEOUT 30
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(FIND "${out}" "${VERSION}" at)
  if(NOT status EQUAL 0 OR at LESS 0 OR NOT out MATCHES "^${program}")
    message(FATAL_ERROR "${program} --version: status ${status}, \"${out}\" ${err}")
  endif()
  if(NOT EXISTS "${root}/share/man/man1/${program}.1.gz")
    message(FATAL_ERROR "no man page ${program}(1)")
  endif()
endforeach()

file(GLOB examples RELATIVE "${SOURCE}/examples" "${SOURCE}/examples/*")
foreach(example ${examples} ../README.md)
  if(NOT EXISTS "${root}/share/doc/kivot/examples/${example}")
    message(FATAL_ERROR "${example} was not installed in share/doc/kivot/examples")
  endif()
endforeach()
if(NOT IS_DIRECTORY "${root}/share/doc/kivot/examples" OR NOT examples)
  message(FATAL_ERROR "no examples installed")
endif()
# The examples name the programs where this build installs them.
foreach(example ${examples})
  file(READ "${root}/share/doc/kivot/examples/${example}" text)
  string(REGEX MATCHALL "/[A-Za-z0-9_./+]*/bin/kivot[a-z]*" named "${text}")
  foreach(program ${named})
    if(NOT program MATCHES "^${BINDIR}/kivot")
      message(FATAL_ERROR "${example} names ${program}, not ${BINDIR}/...")
    endif()
  endforeach()
endforeach()

# Nothing beyond the files the manifest lists, and after the uninstall none of them.
file(STRINGS "${BUILD}/install_manifest_kivot.txt" listed)
set(manifest)
foreach(file ${listed})
  list(APPEND manifest "${destdir}${file}")
endforeach()
file(GLOB_RECURSE installed "${destdir}/*")
list(SORT manifest)
list(SORT installed)
if(NOT manifest STREQUAL installed)
  message(FATAL_ERROR "installed files and manifest differ:\n${installed}\n${manifest}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${destdir}
                        ${CMAKE_COMMAND} -DMANIFEST=${BUILD}/install_manifest_kivot.txt -DDOCDIR=share/doc/kivot
                        -P ${SOURCE}/cmake/uninstall.cmake
                RESULT_VARIABLE status OUTPUT_QUIET)
file(GLOB_RECURSE left "${destdir}/*")
if(NOT status EQUAL 0 OR left OR EXISTS "${root}/share/doc/kivot")
  message(FATAL_ERROR "the uninstall left: ${left}")
endif()
file(REMOVE_RECURSE "${destdir}")
file(REMOVE "${BUILD}/install_manifest_kivot.txt")
