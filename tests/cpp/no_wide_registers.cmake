# ctest -P script: fails when OBJECT, a law kernel of 128-bit vectors built with FMA,
# holds an instruction on a 256- or 512-bit register (its flags or the compiler's own
# loops would then lower the clock of the code after it on Skylake-SP).
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${OBJECT} OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
if(failed OR NOT listing MATCHES "vfn?madd[0-9]+pd")
  message(FATAL_ERROR "${OBJECT}: no packed fused multiply-add found (objdump: ${failed})")
endif()
string(REGEX MATCHALL "[^\n]*%[yz]mm[0-9]+[^\n]*" wide "${listing}")
if(wide)
  list(LENGTH wide count)
  list(GET wide 0 first)
  message(FATAL_ERROR "${OBJECT}: ${count} instructions on wider registers, the first:\n${first}")
endif()
