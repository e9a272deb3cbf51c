// The card library's message hook that the programs install with
// usar_ventanas: a box with the library's caption and text and an OK button
// where a box can be shown (the application object exists and this is its
// thread); otherwise the library's own default, a line on standard error.
#include "acceso/acceso_ventanas.h"
#include "ventanas/cajas.h"
#include "plataforma/plataforma7240.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

namespace {

void mensaje(const char* texto) { plataforma7240_elegida()->mensaje(texto, ""); }

TEST(MensajesTarjeta, BoxOnlyWhereTheApplicationCanShowOne) {
  unsetenv("KALOVET_RESPUESTAS");  // a box would be shown for real
  acceso::usar_ventanas();
  std::vector<ventanas::Caja> cajas;
  ventanas::responder_mensajes([&](const ventanas::Caja& c) {
    cajas.push_back(c);
    return ventanas::Respuesta::OK;
  });

  // Before the application object exists.
  testing::internal::CaptureStderr();
  mensaje("I need pcibios.vxd.");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "I need pcibios.vxd.\n");
  EXPECT_TRUE(cajas.empty());

  int argc = 1;
  char nombre[] = "mensajes_test";
  char* argv[] = {nombre, nullptr};
  {
    QApplication app(argc, argv);
    mensaje("Error");
    ASSERT_EQ(cajas.size(), 1u);
    EXPECT_EQ(cajas[0].titulo, "");
    EXPECT_EQ(cajas[0].texto, "Error");
    EXPECT_EQ(cajas[0].botones, ventanas::Botones::OK);

    // From a thread other than the application's.
    testing::internal::CaptureStderr();
    std::thread([] { mensaje("I need pcibios.vxd."); }).join();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "I need pcibios.vxd.\n");
    EXPECT_EQ(cajas.size(), 1u);
  }
  // After the application object is gone.
  testing::internal::CaptureStderr();
  mensaje("Error");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error\n");
  EXPECT_EQ(cajas.size(), 1u);

  ventanas::responder_mensajes({});
  plataforma7240_fijar_mensaje(nullptr);
}

}  // namespace
