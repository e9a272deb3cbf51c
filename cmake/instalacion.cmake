# How the kit installs: the GNU folder layout under the prefix, and run-time
# search paths relative to each installed file, so that an installed tree
# works wherever it is put (cmake --install build --prefix P, or the Debian
# package under /usr) with nothing set by hand. Programs run from the build
# tree keep their build-tree paths.
include(GNUInstallDirs)

# From the programs' folder to the libraries' folder: ../lib, or
# ../lib/x86_64-linux-gnu when the kit is configured for the prefix /usr.
file(RELATIVE_PATH kalovet_bin_a_lib
  /prefijo/${CMAKE_INSTALL_BINDIR} /prefijo/${CMAKE_INSTALL_LIBDIR})
# An installed program finds lib7240.so, libplataforma7240.so and
# libkalovet_acceso.so.
set(KALOVET_RUNPATH_PROGRAMAS "$ORIGIN/${kalovet_bin_a_lib}")
# An installed library finds the kit's libraries beside it; so does the
# access library's dlopen of libkalovet.so and of its Qt helper (a dlopen
# searches the RUNPATH of the library that calls it).
set(KALOVET_RUNPATH_LIBRERIAS "$ORIGIN")

# kalovet_runpath_cliente(TARGET)
# A program that carries the card access layer in process (the static layer
# of the tests and benchmarks), run from the build tree, finds libkalovet.so
# in the build's client library folder.
function(kalovet_runpath_cliente target)
  set_target_properties(${target} PROPERTIES BUILD_RPATH "${CMAKE_BINARY_DIR}/src/cliente")
endfunction()

# kalovet_instalar_programa(TARGET [SIN_RUNPATH])
# Installs a program into the programs' folder with its RUNPATH. SIN_RUNPATH:
# for a program that loads none of the kit's libraries, which then has no
# RUNPATH at all (CMake pads the build-tree RUNPATH of a target with an
# install RUNPATH with empty entries, which the loader reads as the current
# folder).
function(kalovet_instalar_programa target)
  cmake_parse_arguments(P "SIN_RUNPATH" "" "" ${ARGN})
  if(NOT P_SIN_RUNPATH)
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "${KALOVET_RUNPATH_PROGRAMAS}")
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programas)
endfunction()

# kalovet_instalar_escritorio(PROGRAM TEMPLATE ICON)
# Installs a program's desktop entry, share/applications/PROGRAM.desktop, and
# its 32 x 32 icon, share/icons/hicolor/32x32/apps/PROGRAM.png. The entry is
# written at install time from TEMPLATE, where @KALOVET_BINDIR@ stands for the
# programs' folder of the prefix being installed to, so that it starts the
# installed program whatever the prefix is.
function(kalovet_instalar_escritorio programa plantilla icono)
  install(FILES ${icono} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps
    RENAME ${programa}.png COMPONENT programas)
  set(destino "${CMAKE_INSTALL_DATADIR}/applications/${programa}.desktop")
  install(CODE "
    set(KALOVET_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    set(entrada \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destino}\")
    message(STATUS \"Installing: \${entrada}\")
    configure_file(\"${plantilla}\" \"\${entrada}\" @ONLY)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${entrada}\")
  " COMPONENT programas)
endfunction()
