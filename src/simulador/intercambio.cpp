/*
 * Builds each way in's request and carries out an exchange: a read composes the state reply, a
 * write applies its text and keeps its answer, and the received text always passes to the result.
 */
#include "simulador/intercambio.h"

#include "simulador/mensajes.h"

#include <utility>

Peticion peticion_tcp(std::string texto) {
  const bool lectura = es_peticion_lectura(texto);
  return Peticion{std::move(texto), lectura, kAcuseRecibo};
}

Peticion peticion_envia_str(std::string texto) { return Peticion{std::move(texto), false, {}}; }

Peticion peticion_consulta_str() { return Peticion{std::nullopt, true, {}}; }

Intercambio atender(Peticion p, const SenalesIntercambio& senales) {
  Intercambio i;
  if (p.lectura) {
    i.estado = senales.componer_estado ? senales.componer_estado() : std::string();
  } else {
    if (senales.aplicar_escritura) senales.aplicar_escritura(p.texto ? *p.texto : std::string());
    i.acuse = p.acuse;
  }
  // Moved only after the write has read it, which would otherwise get an emptied text.
  i.rebut = std::move(p.texto);
  return i;
}
