# Run by CPack on the staged files, before it packs them: strip keeps the compiler's .comment
# section, which Debian's own stripping removes from a package's programs; remove it likewise.
file(GLOB_RECURSE programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/zintara")
if(NOT programs)
  message(FATAL_ERROR "no staged bin/zintara under ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(program IN LISTS programs)
  execute_process(COMMAND "${CPACK_ZINTARA_OBJCOPY}" --remove-section=.comment "${program}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "objcopy failed on ${program}: ${status}")
  endif()
endforeach()
