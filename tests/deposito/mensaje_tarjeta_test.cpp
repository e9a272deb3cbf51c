// The real deposito in card mode on a virtual card with no PCI BIOS driver:
// "Arrancar" answered "No" calls W_7240_Initial, whose message comes up as
// one of the program's boxes (logged to standard error in an automated run),
// and the controller goes on until "Salir".
#include "soporte/aplicacion_prueba.h"
#include "soporte/escritorio.h"
#include "soporte/simulador_real.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

TEST(MensajeTarjeta, PciBiosMessageIsABox) {
  soporte::aplicacion<QCoreApplication>("prueba");
  Escritorio escritorio;
  ASSERT_TRUE(escritorio.arrancar());
  QProcess deposito;
  QProcessEnvironment e = escritorio.entorno();
  e.insert("KALOVET_RESPUESTAS", "No");
  e.insert("TARJETA7240_PCIBIOS", "no");
  deposito.setProcessEnvironment(e);
  deposito.setProcessChannelMode(QProcess::MergedChannels);
  deposito.start(DEPOSITO, {});
  ASSERT_TRUE(deposito.waitForStarted(5000));
  QString salida;
  QObject::connect(&deposito, &QProcess::readyRead, [&] { salida += QString::fromUtf8(deposito.readAll()); });

  const QString ventana = escritorio.ventana("Proyecto Inform", 20000);
  ASSERT_FALSE(ventana.isEmpty()) << salida.toStdString();
  EXPECT_FALSE(salida.contains("pcibios")) << salida.toStdString();  // nothing before "Arrancar"
  ASSERT_TRUE(escritorio.pulsar(ventana, 408 + 32, 212 + 12));       // "Arrancar"

  const QString caja = "[caja]  | I need pcibios.vxd. -> OK\n";
  EXPECT_TRUE(esperar_hasta([&] { return salida.contains(caja); }, 10000)) << salida.toStdString();
  EXPECT_EQ(salida.count("I need pcibios.vxd."), 1) << salida.toStdString();  // not on standard error as well
  EXPECT_EQ(deposito.state(), QProcess::Running);

  ASSERT_TRUE(escritorio.pulsar(ventana, 408 + 32, 244 + 12));  // "Salir"
  EXPECT_TRUE(esperar_hasta([&] { return deposito.state() == QProcess::NotRunning; }, 10000));
  EXPECT_EQ(deposito.exitCode(), 0);
  terminar(deposito);
}

}  // namespace
