#include "simulador/tcpip.h"

#include "ventanas/colores.h"
#include "simulador/fp.h"
#include "simulador/intercambio.h"
#include "simulador/mensajes.h"
#include "simulador/texto_memo.h"
#include "ventanas/cajas.h"  // the message boxes

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTcpSocket>
#include <QTimer>

#include <string>

TChatForm* ChatForm = nullptr;

namespace {

int puerto = 1024;
// The memos take a new text at most this often (see poner_memo).
constexpr int kMemoMs = 20;

// The signal operations of an exchange over TCP: the message functions.
const SenalesIntercambio& senales() {
  static const SenalesIntercambio s{componer_estado, aplicar_escritura};
  return s;
}

QPlainTextEdit* memo(QWidget* padre, const char* nombre, int top, const char* texto) {
  auto* m = new QPlainTextEdit(padre);
  m->setObjectName(nombre);
  m->setGeometry(0, top, 263, 41);
  m->setReadOnly(true);
  QPalette p = m->palette();
  p.setColor(QPalette::Base, ventanas::a_qcolor(ventanas::clBtnFace));
  m->setPalette(p);
  m->setPlainText(QString::fromLatin1(texto));
  return m;
}

QLabel* etiqueta(QWidget* padre, const char* nombre, int left, int top, const char* texto) {
  auto* l = new QLabel(QString::fromLatin1(texto), padre);
  l->setObjectName(nombre);
  l->move(left, top);
  l->adjustSize();
  return l;
}

}  // namespace

int puerto_escucha() { return puerto; }
void fijar_puerto_escucha(int p) { puerto = p; }

TChatForm::TChatForm(QWidget* padre)
    : QWidget(padre, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName("ChatForm");
  setWindowTitle(QStringLiteral("Comunicacions kalovet"));
  setFixedSize(263, 134);
  move(446, 194);
  // Hidden or shown, this window never keeps the program alive.
  setAttribute(Qt::WA_QuitOnClose, false);

  Label2 = etiqueta(this, "Label2", 4, 4, "Trasmes");
  Memo1 = memo(this, "Memo1", 16, "<<<<");
  Label1 = etiqueta(this, "Label1", 4, 60, "Rebut");
  Memo2 = memo(this, "Memo2", 73, ">>>");
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setSizeGripEnabled(false);
  StatusBar1->setGeometry(0, 134 - 19, 263, 19);
  panel0_ = new QLabel(StatusBar1);
  StatusBar1->addWidget(panel0_, 1);
  panel_modbus_ = new QLabel(StatusBar1);
  panel_modbus_->setObjectName("panel_modbus");
  StatusBar1->addPermanentWidget(panel_modbus_);
  panel_modbus_->hide();
  trasmes_ = "<<<<";
  rebut_ = ">>>";
  temporizador_memos_ = new QTimer(this);
  temporizador_memos_->setSingleShot(true);
  temporizador_memos_->setInterval(kMemoMs);
  connect(temporizador_memos_, &QTimer::timeout, this, &TChatForm::mostrar_memos);

  SrvSk = new TServerSocket(this);
  SrvSk->setObjectName("SrvSk");
  ClnSk = new QTcpSocket(this);
  ClnSk->setObjectName("ClnSk");
  connect(SrvSk, &TServerSocket::OnAccept, this, &TChatForm::SrvSkAccept);
  connect(SrvSk, &TServerSocket::OnClientRead, this, &TChatForm::SrvSkClientRead);
  connect(SrvSk, &TServerSocket::OnClientDisconnect, this, &TChatForm::SrvSkClientDisconnect);
  connect(SrvSk, &TServerSocket::OnClientError, this, &TChatForm::SrvSkClientError);
  if (fprin) connect(fprin->Ventanadecontrol1, &QAction::triggered, this, &TChatForm::Ventanadecontrol1Click);

  FormCreate();
}

QString TChatForm::estado() const { return panel0_->text(); }
void TChatForm::poner_estado(const QString& texto) { panel0_->setText(texto); }
QString TChatForm::estado_modbus() const { return panel_modbus_->text(); }
void TChatForm::poner_estado_modbus(const QString& texto) {
  panel_modbus_->setText(texto);
  panel_modbus_->setVisible(!texto.isEmpty());
}

void TChatForm::FormCreate() { escuchar(); }

void TChatForm::escuchar() {
  ClnSk->abort();
  SrvSk->Close();
  SrvSk->Port = puerto;
  if (!SrvSk->Open()) {
    ventanas::mostrar_mensaje("Error de socket: " + std::to_string(SrvSk->error_codigo()) +
                              "\nNo se puede escuchar en el puerto " + std::to_string(puerto) + " (" +
                              SrvSk->error_texto().toStdString() + "). El simulador sigue sin servidor TCP.");
    return;
  }
  poner_estado(QStringLiteral("Escoltant..."));
  if (fprin) fprin->poner_color(ventanas::clBtnFace);
}

void TChatForm::Ventanadecontrol1Click() {
  setVisible(!isVisible());
  if (fprin) fprin->Ventanadecontrol1->setChecked(isVisible());
}

void TChatForm::SrvSkAccept(ConexionCliente* c) {
  poner_estado(QStringLiteral("Conectat a: ") + c->RemoteAddress());
  if (fprin) fprin->poner_color(ventanas::clWhite);
}

void TChatForm::SrvSkClientRead(ConexionCliente* c) {
  const Intercambio i = atender(peticion_tcp(c->ReceiveText()), senales());
  mostrar(i);
  c->SendText(i.respuesta());
}

void TChatForm::SrvSkClientDisconnect(ConexionCliente*) {
  poner_estado(QStringLiteral("Desconectat"));
  if (fprin) fprin->poner_color(ventanas::clBtnFace);
}

void TChatForm::SrvSkClientError(int codigo) {
  ventanas::mostrar_mensaje("Error de socket: " + std::to_string(codigo));
  escuchar();
}

void TChatForm::mostrar(const Intercambio& i) {
  if (i.rebut) mostrar_rebut(*i.rebut);
  if (i.estado) mostrar_trasmes(*i.estado);
}

// The memos show the last texts. Laying out a memo costs far more than
// answering a message (some 50 us for a short text, a second for 1 MiB), so a
// memo takes its new text at most every kMemoMs milliseconds, only the latest
// one, and shows at most its first 16 KiB (see texto_memo.h).
void TChatForm::poner_memo(QPlainTextEdit* m, std::string& pendiente, std::string_view texto) {
  const std::string_view recortado = recorte_memo(texto);
  if (recortado == pendiente) return;
  pendiente.assign(recortado);
  (m == Memo1 ? trasmes_cambiado_ : rebut_cambiado_) = true;
  if (!temporizador_memos_->isActive()) temporizador_memos_->start();
}

void TChatForm::mostrar_memos() {
  if (trasmes_cambiado_) Memo1->setPlainText(QString::fromStdU16String(texto_memo(trasmes_)));
  if (rebut_cambiado_) Memo2->setPlainText(QString::fromStdU16String(texto_memo(rebut_)));
  trasmes_cambiado_ = rebut_cambiado_ = false;
}

// No close box: only the panel's "Ventana de control" hides the window. A close
// asked by the window system (a key chord) is refused.
void TChatForm::closeEvent(QCloseEvent* e) {
  if (e->spontaneous())
    e->ignore();
  else
    QWidget::closeEvent(e);
}
