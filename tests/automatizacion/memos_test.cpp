// The automation object inside the program: its texts in the communications
// window's memos, and its writes on the signal store.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPlainTextEdit>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <cstdlib>

#include "simulador/AutoKalovetImpl.h"
#include "simulador/Kalovet_atl.h"
#include "com/bstr.h"
#include "ventanas/cajas.h"
#include "simulador/estado.h"
#include "simulador/mensajes.h"
#include "soporte/aplicacion_prueba.h"
#include "simulador/tcpip.h"
#include "com/variante.h"

using namespace com;

namespace {

class Memos : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    soporte::aplicacion<QApplication>("memos_test");
    iniciar_estado();
    fijar_puerto_escucha(0);  // any free port: the memos do not need 1024
    ChatForm = new TChatForm;
    Kalovet_atl::usar_plataforma_qt();
  }
  Kalovet_tlb::IAutoKalovet* crear() {
    void* p = nullptr;
    EXPECT_EQ(fabrica_AutoKalovet()->CreateInstance(nullptr, Kalovet_tlb::IID_IAutoKalovet, &p), S_OK);
    return static_cast<Kalovet_tlb::IAutoKalovet*>(p);
  }
  static bool muestra(QPlainTextEdit* memo, const QString& texto) {
    return QTest::qWaitFor([&] { return memo->toPlainText() == texto; }, 2000);
  }
};

}  // namespace

TEST_F(Memos, ConsultaStrMuestraLaRespuestaEnTrasmes) {
  auto* a = crear();
  BSTR s = nullptr;
  ASSERT_EQ(a->ConsultaStr(&s), S_OK);
  EXPECT_EQ(ansi_de_bstr(s), componer_estado());
  EXPECT_TRUE(muestra(ChatForm->Memo1, QString::fromStdString(componer_estado())));
  SysFreeString(s);
  a->Release();
}

TEST_F(Memos, EnviaStrMuestraElTextoEnRebutYLoAplica) {
  auto* a = crear();
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = bstr_de("0000000000000001,2.5,-1");
  ASSERT_EQ(a->EnviaStr(v), S_OK);
  VariantClear(&v);
  EXPECT_TRUE(muestra(ChatForm->Memo2, "0000000000000001,2.5,-1"));
  EXPECT_EQ(leer_DO(0), 1);
  EXPECT_EQ(leer_DO(15), 0);
  EXPECT_DOUBLE_EQ(leer_DA(0), 2.5);
  EXPECT_DOUBLE_EQ(leer_DA(1), -1.0);
  // A number is shown and applied as its text.
  v.vt = VT_I4;
  v.lVal = 42;
  ASSERT_EQ(a->EnviaStr(v), S_OK);
  EXPECT_TRUE(muestra(ChatForm->Memo2, "42"));
  EXPECT_DOUBLE_EQ(leer_DA(0), 0.0);
  a->Release();
}

// EnviaStr hands its text to the memo in the kit's code page, UTF-8: "Rebut"
// shows the characters that were sent.
TEST_F(Memos, EnviaStrMuestraLosCaracteresEnviados) {
  auto* a = crear();
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  const std::u16string texto = u"A\u00f1o \u00f1 \u20ac";
  v.bstrVal = SysAllocStringLen(texto.data(), static_cast<UINT>(texto.size()));
  ASSERT_EQ(a->EnviaStr(v), S_OK);
  VariantClear(&v);
  EXPECT_TRUE(muestra(ChatForm->Memo2, QString::fromStdU16String(texto)))
      << ChatForm->Memo2->toPlainText().toStdString();
  a->Release();
}

TEST_F(Memos, LasLlamadasDuranteLaCajaDelPuertoMuestranSusTextos) {
  // Another listener holds the port: making the window shows the port box,
  // a real one, whose loop serves the calls that come meanwhile.
  QTcpServer ocupante;
  ASSERT_TRUE(ocupante.listen(QHostAddress::AnyIPv4, 0));
  fijar_puerto_escucha(ocupante.serverPort());
  unsetenv("KALOVET_RESPUESTAS");
  ventanas::responder_mensajes({});
  TChatForm* anterior = ChatForm;
  ChatForm = nullptr;  // as at start-up, while the window is being made
  auto* a = crear();
  bool en_caja = false;
  BSTR estado = nullptr;
  QTimer cliente;
  cliente.setInterval(10);
  QObject::connect(&cliente, &QTimer::timeout, [&] {
    auto* caja = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!caja) return;
    cliente.stop();
    en_caja = true;
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = bstr_de("0000000000000001,2.5,-1");
    a->EnviaStr(v);
    VariantClear(&v);
    a->ConsultaStr(&estado);
    caja->reject();
  });
  cliente.start();
  auto* ventana = new TChatForm;
  cliente.stop();
  ChatForm = ventana;
  Kalovet_atl::ventana_comunicaciones_creada();
  EXPECT_TRUE(en_caja) << "no port box was shown";
  EXPECT_EQ(leer_DO(0), 1);
  EXPECT_TRUE(muestra(ventana->Memo2, "0000000000000001,2.5,-1"));
  EXPECT_TRUE(muestra(ventana->Memo1, QString::fromStdString(ansi_de_bstr(estado))));
  SysFreeString(estado);
  a->Release();
  ChatForm = anterior;
  delete ventana;
  fijar_puerto_escucha(0);
}
