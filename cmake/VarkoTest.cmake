# The throwaway PostgreSQL server lives under /tmp: its unprivileged owner must be able
# to reach it whatever folder the build is in.
string(MD5 _varko_build_hash "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${_varko_build_hash}" 0 12 _varko_build_hash)
set(VARKO_PG_DIR "/tmp/varko-pg-${_varko_build_hash}")
set(VARKO_CUPS_DIR "/tmp/varko-cups-${_varko_build_hash}")

# varko_add_test(NAME name SOURCES ... [LIBS ...] [TIMEOUT s] [LABELS ...] [ARGS ...]
#                [FIXTURES ...] [TARGET existing-test-executable])
# Builds one Qt Test executable and registers it with CTest on the offscreen
# platform with a fixed locale, so no test depends on the machine's settings.
function(varko_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT;TARGET" "SOURCES;LIBS;LABELS;ARGS;FIXTURES" ${ARGN})
  # TARGET reuses an executable made by an earlier call (one suite, several runs).
  if(T_TARGET)
    set(exe ${T_TARGET})
  else()
    set(exe ${T_NAME})
    add_executable(${exe} ${T_SOURCES})
    target_link_libraries(${exe} PRIVATE Qt6::Test varko_testsupport ${T_LIBS})
  endif()
  add_test(NAME ${T_NAME} COMMAND ${exe} ${T_ARGS})
  if(T_FIXTURES)
    set_tests_properties(${T_NAME} PROPERTIES FIXTURES_REQUIRED "${T_FIXTURES}")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=C.UTF-8;LC_ALL=C.UTF-8;TZ=America/Sao_Paulo;VARKO_PG_DIR=${VARKO_PG_DIR};XDG_CONFIG_DIRS=${CMAKE_BINARY_DIR}/no-system-settings;XDG_STATE_HOME=${CMAKE_BINARY_DIR}/test-state"
    LABELS "${T_LABELS}")
endfunction()
