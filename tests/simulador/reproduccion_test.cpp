// A recording replayed by the real kalovet (/Reproducir:FILE) drives what a
// TCP client reads: each record's inputs, exactly as recorded, at the
// record's time after the one before (within a tolerance for the polling and
// the event loops); the outputs of the file are not applied; the last
// record's values stay once the file has ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "soporte/aplicacion_prueba.h"
#include "soporte/escritorio.h"
#include "soporte/simulador_real.h"

namespace {

struct Registro {
  int64_t t_ms;
  std::string DI;
  std::string DO;
  std::string AD[16];
  // The state reply that a client reads while the record holds.
  std::string respuesta() const {
    std::string s = DI;
    for (const std::string& v : AD) s += "," + v;
    return s;
  }
  std::string linea() const {
    std::string s = std::to_string(t_ms) + "," + DI + "," + DO;
    for (const std::string& v : AD) s += "," + v;
    return s + ",0.000000,0.000000\n";
  }
};

Registro registro(int64_t t, const char* di, const char* ad0, const char* ad5) {
  Registro r{t, di, "1111111111111111", {}};
  for (auto& v : r.AD) v = "0.000000";
  r.AD[0] = ad0;
  r.AD[5] = ad5;
  return r;
}

// One read exchange; empty if no whole reply came within 2 s.
std::string lectura(QTcpSocket& s) {
  s.write("lectura");
  std::string r;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 2000) {
    if (!s.waitForReadyRead(200)) continue;
    r += s.readAll().toStdString();
    // Whole: 16 commas and six decimals after the last point.
    const size_t comas = std::count(r.begin(), r.end(), ',');
    const size_t punto = r.rfind('.');
    if (comas == 16 && punto != std::string::npos && r.size() - punto - 1 == 6) return r;
  }
  return {};
}

TEST(Reproduccion, UnaGrabacionReproducidaMueveLoQueLeeUnCliente) {
  // The first record at once; the others from 3 s on, when the client is
  // surely reading, 500 ms apart, each with different inputs.
  const std::vector<Registro> registros{
      registro(0, "0000000000000000", "0.500000", "0.000000"),
      registro(3000, "1000000000000001", "1.250000", "-4.999999"),
      registro(3500, "0100000000000000", "-2.000000", "3.333333"),
      registro(4000, "0000000000000000", "4.999999", "-0.000001"),
      registro(4500, "1111111111111111", "-5.000000", "5.000000"),
  };
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString archivo = dir.filePath("r.csv");
  {
    std::ofstream f(archivo.toStdString());
    f << "t_ms,DI,DO,AD0,AD1,AD2,AD3,AD4,AD5,AD6,AD7,AD8,AD9,AD10,AD11,AD12,AD13,AD14,AD15,DA1,DA2\n";
    for (const Registro& r : registros) f << r.linea();
  }

  soporte::aplicacion<QCoreApplication>("prueba");
  Escritorio escritorio;
  ASSERT_TRUE(escritorio.arrancar());
  QProcess kalovet;
  ASSERT_FALSE(arrancar_kalovet(kalovet, KALOVET, escritorio, {"/Reproducir:" + archivo}).isEmpty());
  QTcpSocket cliente;
  cliente.connectToHost("127.0.0.1", 1024);
  ASSERT_TRUE(cliente.waitForConnected(5000));

  // When the client first read each record's reply.
  std::vector<int64_t> visto(registros.size(), -1);
  QElapsedTimer reloj;
  reloj.start();
  std::string ultima;
  while (visto.back() < 0 && reloj.elapsed() < 20'000) {
    ultima = lectura(cliente);
    ASSERT_FALSE(ultima.empty()) << "no reply";
    for (size_t k = 0; k < registros.size(); ++k)
      if (visto[k] < 0 && ultima == registros[k].respuesta()) visto[k] = reloj.elapsed();
    esperar_hasta([] { return false; }, 5);
  }
  ASSERT_GE(visto[1], 0) << "last reply: " << ultima;
  for (size_t k = 1; k < registros.size(); ++k) {
    ASSERT_GE(visto[k], 0) << "record " << k << " never read";
    const int64_t esperado = registros[k].t_ms - registros[1].t_ms;
    const int64_t leido = visto[k] - visto[1];
    std::printf("record %zu: %lld ms after record 1, recorded %lld ms\n", k, static_cast<long long>(leido),
                static_cast<long long>(esperado));
    EXPECT_NEAR(double(leido), double(esperado), 250.0) << "record " << k;
  }
  // The file has ended: its last inputs stay.
  esperar_hasta([] { return false; }, 300);
  EXPECT_EQ(lectura(cliente), registros.back().respuesta());
  cliente.abort();
  terminar(kalovet);
}

}  // namespace
