// TChatForm, the communications window: the simulator's TCP server on port
// 1024 and a small window with the last text received ("Rebut"), the last
// state reply sent ("Trasmes") and a status line with the connection state.
//
// The pieces: the server socket SrvSk (servidor.h) with its client
// connections (conexion.h) is a QObject owned by the window and reports its
// events to the handlers below; each received chunk is one exchange
// (intercambio.h), answered on its own connection; the memos show texts as
// texto_memo.h says. The automation object shows its exchanges in the same
// two memos.
//
// The main panel's background is the connection lamp: white from a client's
// connection, button face after a disconnection and after every (re)start.
//
// The memos take the latest text at most every 20 ms. A client error shows
// "Error de socket: <Winsock number>" and restarts the server once the failing
// connection's event has returned.
#pragma once

#include "simulador/servidor.h"

#include <QString>
#include <QWidget>

#include <string>
#include <string_view>

class QLabel;
class QPlainTextEdit;
class QStatusBar;
class QTcpSocket;
class QTimer;
struct Intercambio;

// The port escuchar listens on: 1024. Only tests that run the window in their
// own process change it, so that they do not depend on port 1024 being free on
// a shared machine; the program never does.
int puerto_escucha();
void fijar_puerto_escucha(int puerto);

class TChatForm : public QWidget {
  Q_OBJECT
 public:
  explicit TChatForm(QWidget* padre = nullptr);

  QLabel* Label2;
  QPlainTextEdit* Memo1;  // "Trasmes": the last state reply sent
  QLabel* Label1;
  QPlainTextEdit* Memo2;  // "Rebut": the last text received
  QStatusBar* StatusBar1;
  TServerSocket* SrvSk;
  QTcpSocket* ClnSk;  // never opened; escuchar only makes sure it is closed

  // Text of status panel 0.
  QString estado() const;
  void poner_estado(const QString& texto);
  // Text of the status line's second panel, the Modbus server's clients
  // (modbus_control.h); empty hides the panel.
  QString estado_modbus() const;
  void poner_estado_modbus(const QString& texto);

  // Starts or restarts the server on port 1024.
  void escuchar();

  // The memos' texts, given as bytes (see texto_memo.h).
  void mostrar_trasmes(std::string_view texto) { poner_memo(Memo1, trasmes_, texto); }
  void mostrar_rebut(std::string_view texto) { poner_memo(Memo2, rebut_, texto); }
  // What an exchange shows: the text received in "Rebut", the state reply
  // built in "Trasmes", each only when there is one.
  void mostrar(const Intercambio& i);

  void FormCreate();
  void Ventanadecontrol1Click();
  void SrvSkAccept(ConexionCliente* c);
  void SrvSkClientRead(ConexionCliente* c);
  void SrvSkClientDisconnect(ConexionCliente* c);
  void SrvSkClientError(int codigo);

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void poner_memo(QPlainTextEdit* memo, std::string& pendiente, std::string_view texto);
  void mostrar_memos();

  QLabel* panel0_;
  QLabel* panel_modbus_;
  QTimer* temporizador_memos_;
  std::string trasmes_;  // what Memo1 shows, or will show at the next tick
  std::string rebut_;    // what Memo2 shows, or will show at the next tick
  bool trasmes_cambiado_ = false;
  bool rebut_cambiado_ = false;
};

extern TChatForm* ChatForm;
