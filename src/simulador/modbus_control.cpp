/*
 * Owns the single ServidorModbus and keeps the menu item's check mark and the communications
 * window's Modbus status in step with it. arrancar_modbus must run first to create the server and
 * connect its signals. encender_modbus and apagar_modbus then open or close it, and each resyncs
 * the mark and the status. The menu handler picks between them using puerto_pedido, which
 * encender_modbus updates.
 */
#include "simulador/modbus_control.h"

#include "simulador/fp.h"
#include "simulador/modbus_peticiones.h"
#include "simulador/modbus_servidor.h"
#include "simulador/tcpip.h"
#include "ventanas/cajas.h"  // the message boxes

#include <QAction>

namespace {

// Created with fprin as its Qt parent; null until arrancar_modbus runs.
ServidorModbus* servidor = nullptr;
// The port the menu item opens: the last one asked for (command line or
// encender_modbus), 1502 at first.
int puerto_pedido = kPuertoModbus;

void marcar(bool encendido) {
  if (fprin && fprin->ServidorModbus1) fprin->ServidorModbus1->setChecked(encendido);
}

void mostrar_clientes() {
  if (!ChatForm) return;
  ChatForm->poner_estado_modbus(servidor && servidor->activo() ? texto_clientes_modbus(servidor->clientes())
                                                               : QString());
}

}  // namespace

ServidorModbus* servidor_modbus() { return servidor; }

QString texto_clientes_modbus(int n) {
  return QStringLiteral("Modbus: %1 %2").arg(n).arg(n == 1 ? QStringLiteral("cliente") : QStringLiteral("clientes"));
}

void arrancar_modbus(const std::vector<std::string>& parametros) {
  // This guard lets arrancar_modbus run again, as encender_modbus may call it, without making a
  // second server or duplicating the connections.
  if (!servidor) {
    servidor = new ServidorModbus(fprin);
    servidor->setObjectName("ServidorModbus");
    QObject::connect(servidor, &ServidorModbus::clientes_cambiados, servidor, [] { mostrar_clientes(); });
    if (fprin && fprin->ServidorModbus1)
      QObject::connect(fprin->ServidorModbus1, &QAction::triggered, servidor, &ServidorModbus1Click);
  }
  const OpcionModbus o = opcion_modbus(parametros);
  if (!o.pedido) return;
  if (!o.error.empty()) {
    ventanas::mostrar_mensaje(o.error + " El servidor Modbus queda apagado.");
    return;
  }
  encender_modbus(o.puerto);
}

bool encender_modbus(int puerto) {
  if (!servidor) arrancar_modbus({});
  // It is stored before opening, so a port that fails to open is still the one the menu item
  // retries.
  puerto_pedido = puerto;
  const bool bien = servidor->abrir(puerto);
  marcar(bien);
  mostrar_clientes();
  if (!bien)
    ventanas::mostrar_mensaje("No se puede abrir el servidor Modbus en el puerto " + std::to_string(puerto) + " (" +
                              servidor->error_texto().toStdString() + ").");
  return bien;
}

void apagar_modbus() {
  if (servidor) servidor->cerrar();
  marcar(false);
  mostrar_clientes();
}

void ServidorModbus1Click(bool marcado) {
  if (marcado)
    encender_modbus(puerto_pedido);
  else
    apagar_modbus();
}
