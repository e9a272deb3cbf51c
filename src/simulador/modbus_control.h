// The Modbus server in the program: off unless the command line says "/Modbus"
// (port 1502) or "/Modbus:PORT"; the panel's menu item "Opciones -> Servidor
// Modbus" (checkable) switches it on and off at any time, on the port last
// asked for (the command line's, or 1502). A port that cannot be opened shows
// a message box with the reason, and the item stays unchecked. While the
// server is on, the communications window's status line shows how many
// Modbus clients are connected ("Modbus: 2 clientes") beside its own panel 0;
// while it is off it shows nothing of it.
#pragma once

#include <QString>

#include <string>
#include <vector>

class ServidorModbus;

// After the forms exist: makes the server (not listening), connects the menu
// item and the status line, and turns the server on if the command line asks
// for it. An invalid "/Modbus:..." shows a message box and leaves it off.
void arrancar_modbus(const std::vector<std::string>& parametros);

// Turns the server on at `puerto`. On failure shows the message box and
// returns false. The menu item's check mark follows the result.
bool encender_modbus(int puerto);
void apagar_modbus();

// Handler of the menu item; `marcado` is the check mark as Qt left it (already
// inverted): checked asks for the server, unchecked stops it.
void ServidorModbus1Click(bool marcado);

// The server, once arrancar_modbus has run; null before.
ServidorModbus* servidor_modbus();

// The status text for n connected clients: "Modbus: 1 cliente",
// "Modbus: 3 clientes".
QString texto_clientes_modbus(int n);
