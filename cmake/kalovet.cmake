# Build helpers shared by every folder of the kit.

add_compile_options(-Wall -Wextra)

if(KALOVET_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Fuzz targets are built only by clang, which brings libFuzzer.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND KALOVET_SANITIZE)
  set(KALOVET_FUZZ ON)
else()
  set(KALOVET_FUZZ OFF)
endif()

# A simulator started by a test registers itself, as it does for a user: keep
# that registration inside the build tree, never in the user's own files.
set(KALOVET_ENTORNO_PRUEBAS
  "KALOVET_REGISTRO=${CMAKE_BINARY_DIR}/pruebas/registro.reg"
  "KALOVET_SERVICIOS_DBUS=${CMAKE_BINARY_DIR}/pruebas/servicios-dbus")

# Tests that start the real simulator listen on its fixed ports (1024, and 1502
# for Modbus). Where the machine gives a process a network of its own (a
# network namespace with just its loopback up), each such test runs in one and
# they run side by side; elsewhere they take turns on the shared ports.
# KALOVET_RED_PROPIA is the command prefix that does it, or empty.
set(KALOVET_RED_PROPIA)
foreach(opcion -n -rn)
  execute_process(COMMAND unshare ${opcion} sh -c "ip link set lo up"
    RESULT_VARIABLE resultado OUTPUT_QUIET ERROR_QUIET)
  if(resultado EQUAL 0)
    set(KALOVET_RED_PROPIA unshare ${opcion} sh -c "ip link set lo up && exec \"$@\"" red)
    break()
  endif()
endforeach()
if(NOT KALOVET_RED_PROPIA)
  message(STATUS "Tests on the simulator's ports take turns: no network namespace for them here")
endif()

# kalovet_puertos(test locks...): the shared ports a test listens on (its
# command starts with KALOVET_RED_PROPIA); they are locks only where that
# prefix is empty.
function(kalovet_puertos name)
  if(NOT KALOVET_RED_PROPIA)
    set_property(TEST ${name} APPEND PROPERTY RESOURCE_LOCK ${ARGN})
  endif()
endfunction()

# kalovet_test(NAME sources... [BUS] [MOC] [PUERTOS locks...] [LIBS libs...] [LABELS labels...] [ENV vars...])
# A GoogleTest program registered with CTest as one test. Label "logica" marks
# tests of pure logic, which the sanitizer build runs. BUS runs the test under
# a private session bus: every test that starts the real simulator needs it.
# MOC: a source of the test declares a QObject class of its own.
# PUERTOS names the shared ports it listens on (see kalovet_puertos).
# A test's own code is built with light optimisation (-Og): it builds in much
# less time, and the code under test keeps the build type's.
function(kalovet_test name)
  cmake_parse_arguments(T "BUS;MOC" "" "PUERTOS;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES AUTOMOC ${T_MOC})
  if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo)$")
    target_compile_options(${name} PRIVATE -Og)
  endif()
  set(orden $<TARGET_FILE:${name}>)
  if(T_BUS)
    # A private session bus for the test and every program it starts, so that
    # a simulator never reaches, or launches, a bus of its own.
    set(orden dbus-run-session -- ${orden})
  endif()
  if(T_PUERTOS)
    set(orden ${KALOVET_RED_PROPIA} ${orden})
  endif()
  add_test(NAME ${name} COMMAND ${orden})
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}" TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${KALOVET_ENTORNO_PRUEBAS};${T_ENV}")
  if(T_PUERTOS)
    kalovet_puertos(${name} ${T_PUERTOS})
  endif()
endfunction()

# kalovet_fuzz(NAME sources... [LIBS libs...] [SECONDS n] [DICT file])
# A libFuzzer target, run for a bounded time as a test of the sanitizer build;
# DICT names a libFuzzer dictionary of tokens worth trying.
function(kalovet_fuzz name)
  cmake_parse_arguments(F "" "SECONDS;DICT" "LIBS" ${ARGN})
  if(NOT KALOVET_FUZZ)
    return()
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 10)
  endif()
  add_executable(${name} ${F_UNPARSED_ARGUMENTS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set(diccionario)
  if(F_DICT)
    set(diccionario -dict=${F_DICT})
  endif()
  add_test(NAME ${name} COMMAND ${name} -max_total_time=${F_SECONDS} -rss_limit_mb=2048 -print_final_stats=1
    ${diccionario})
  set_tests_properties(${name} PROPERTIES LABELS "fuzz" TIMEOUT 600)
endfunction()
