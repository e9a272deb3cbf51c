# The trend window "Tendencias". Included by this folder's CMakeLists.txt.
#
# kalovet_tendencias_datos: the last minute of samples of the store and the
#   plot's envelopes, pure code (the sanitizer build tests it).
# kalovet_tendencias: the window over Qt Widgets, linked by the program once
#   its menus and command line open it.

add_library(kalovet_tendencias_datos STATIC ${CMAKE_CURRENT_LIST_DIR}/tendencias_datos.cpp)
target_include_directories(kalovet_tendencias_datos PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kalovet_tendencias_datos PUBLIC kalovet_nucleo)

if(NOT KALOVET_SOLO_LOGICA)
  add_library(kalovet_tendencias STATIC ${CMAKE_CURRENT_LIST_DIR}/tendencias.cpp ${CMAKE_CURRENT_LIST_DIR}/tendencias.h)
  target_include_directories(kalovet_tendencias PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(kalovet_tendencias PUBLIC kalovet_tendencias_datos kalovet_ventanas Qt6::Widgets)
endif()
