# cmake -DREADELF=<readelf> -DPROGRAMS=<a;b;...> -DFORBIDDEN=<regex> -P CheckNeeded.cmake
#
# Fails when one of the programs names a shared library matching FORBIDDEN
# among the libraries it needs (the NEEDED entries of its dynamic section),
# so a layer that must not pull in a library is checked in the build itself.
if(NOT READELF OR NOT PROGRAMS OR NOT FORBIDDEN)
  message(FATAL_ERROR "CheckNeeded.cmake needs READELF, PROGRAMS and FORBIDDEN")
endif()
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND ${READELF} -d ${program}
    OUTPUT_VARIABLE dynamic ERROR_VARIABLE problem RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot read the dynamic section of ${program}: ${problem}")
  endif()
  string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*" needed "${dynamic}")
  if(NOT needed)
    message(FATAL_ERROR "${program} names no shared library: not a dynamic program?")
  endif()
  foreach(entry IN LISTS needed)
    if(entry MATCHES "${FORBIDDEN}")
      message(FATAL_ERROR "${program} links ${entry}")
    endif()
  endforeach()
  message(STATUS "${program}: no library matching ${FORBIDDEN}")
endforeach()
