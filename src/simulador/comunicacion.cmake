# Simulator communication: the signal exchange messages, the exchanges of both
# ways in, and the communications window with its TCP server. Included by this
# folder's CMakeLists.txt; every library made here is appended to
# KALOVET_MODULOS, which the program kalovet links.

# The message builder and reader and the exchange of one text: pure code over
# the signal store. The panel is refreshed through the store's refresh table
# (refresco.h), which the panel fills in the program and tests fill with a
# recorder.
add_library(kalovet_mensajes STATIC
  ${CMAKE_CURRENT_LIST_DIR}/mensajes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/intercambio.cpp
)
target_include_directories(kalovet_mensajes PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kalovet_mensajes PUBLIC kalovet_nucleo kalovet_comun)
list(APPEND KALOVET_MODULOS kalovet_mensajes)

# The communications window's pure pieces: the Winsock numbers of socket errors
# and what the memos show of a text.
add_library(kalovet_tcpip_logica STATIC
  ${CMAKE_CURRENT_LIST_DIR}/errores_socket.cpp
  ${CMAKE_CURRENT_LIST_DIR}/texto_memo.cpp
)
target_include_directories(kalovet_tcpip_logica PUBLIC ${CMAKE_CURRENT_LIST_DIR})
list(APPEND KALOVET_MODULOS kalovet_tcpip_logica)

if(NOT KALOVET_SOLO_LOGICA AND TARGET kalovet_panel AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/tcpip.cpp)
  # The server socket and its client connections: Qt's event loop and network
  # classes, no widgets.
  add_library(kalovet_servidor STATIC
    ${CMAKE_CURRENT_LIST_DIR}/conexion.cpp
    ${CMAKE_CURRENT_LIST_DIR}/conexion.h
    ${CMAKE_CURRENT_LIST_DIR}/servidor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/servidor.h
  )
  target_include_directories(kalovet_servidor PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(kalovet_servidor PUBLIC kalovet_tcpip_logica Qt6::Network)

  # The communications window TChatForm.
  add_library(kalovet_tcpip STATIC ${CMAKE_CURRENT_LIST_DIR}/tcpip.cpp ${CMAKE_CURRENT_LIST_DIR}/tcpip.h)
  target_include_directories(kalovet_tcpip PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(kalovet_tcpip PUBLIC kalovet_servidor kalovet_mensajes kalovet_tcpip_logica kalovet_panel
    kalovet_ventanas Qt6::Widgets Qt6::Network)
  list(PREPEND KALOVET_MODULOS kalovet_tcpip kalovet_servidor)
endif()
