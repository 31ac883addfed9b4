# The shared build: the library exports the engine's declarations and nothing of other
# namespaces but the standard library's instantiations, and the programs use the library.
#   cmake -DLIBRARY=... -DSONAME=... -DPROGRAMS=a;b;c -P SharedLibraryTest.cmake
cmake_minimum_required(VERSION 3.22)

execute_process(COMMAND nm -DC --defined-only ${LIBRARY} OUTPUT_VARIABLE symbols
                COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" symbols "${symbols}")
set(foreign "")
foreach(line IN LISTS symbols)
  string(REGEX REPLACE "^[0-9a-f]+ . " "" name "${line}")
  if(name STREQUAL "" OR name MATCHES "kavori::|std::|__gnu_cxx::"
     OR name MATCHES "^(_edata|_end|__bss_start)$")
    continue()
  endif()
  list(APPEND foreign "${name}")
endforeach()
if(foreign)
  list(JOIN foreign "\n  " foreign)
  message(FATAL_ERROR "exported outside the engine's namespace:\n  ${foreign}")
endif()
foreach(expected "T kavori::InitializeKavoriUnits()" "V typeinfo for kavori::TCube"
                 "T kavori::RegisterClass(kavori::TMetaClass const*)")
  string(FIND "${symbols}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "not exported: ${expected}")
  endif()
endforeach()

foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND readelf -d ${program} OUTPUT_VARIABLE dynamic COMMAND_ERROR_IS_FATAL ANY)
  if(NOT dynamic MATCHES "NEEDED[^\n]*\\[${SONAME}\\]")
    message(FATAL_ERROR "${program} does not use ${SONAME}")
  endif()
endforeach()
