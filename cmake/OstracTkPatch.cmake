# cmake -DPRISTINE=<Debian's Tk source> -DDEST=<folder> -DPATCH=<file> -P OstracTkPatch.cmake
# DEST becomes a fresh copy of PRISTINE with PATCH applied. DEST itself stays (it is the step's
# working folder); what it held goes.
find_program(PATCH_PROGRAM patch REQUIRED)
file(GLOB old LIST_DIRECTORIES true "${DEST}/*" "${DEST}/.*")
if(old)
  file(REMOVE_RECURSE ${old})
endif()
file(COPY "${PRISTINE}/" DESTINATION "${DEST}" PATTERN ".pc" EXCLUDE PATTERN "debian" EXCLUDE)
execute_process(COMMAND ${PATCH_PROGRAM} -p1 --quiet --forward -i "${PATCH}"
  WORKING_DIRECTORY "${DEST}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "Cannot apply ${PATCH} to ${PRISTINE}")
endif()
