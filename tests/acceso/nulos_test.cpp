// Null out-arguments, in card mode (lib7240.so's virtual card) and in
// simulator mode (the recording client library): the layer never writes
// through one, and each operation gives the same result and makes the same
// exchanges and conversions as with valid out-arguments.
#include "acceso/acceso.h"
#include "soporte/falso_kalovet.h"
#include "acceso/plataforma_acceso.h"
#include "plataforma/tarjeta_virtual.h"

#include <gtest/gtest.h>

#include <string>

using acceso::Respuesta;

namespace {

Respuesta respuesta_modo = Respuesta::Cancelar;
Respuesta preguntar(const char*, const char*) { return respuesta_modo; }
void terminar(int estado) { throw estado; }

// What an operation did beyond its result: read exchanges and write messages
// through the client library, conversions on the virtual card.
struct Huella {
  int lecturas;
  size_t escrituras;
  uint32_t conversiones;
};

Huella huella() {
  Huella h{falso_kalovet().rebre, falso_kalovet().enviados.size(), 0};
  tarjeta_virtual_conversiones(0, &h.conversiones);
  return h;
}

bool operator==(const Huella& x, const Huella& y) {
  return x.lecturas == y.lecturas && x.escrituras == y.escrituras && x.conversiones == y.conversiones;
}

std::ostream& operator<<(std::ostream& os, const Huella& h) {
  return os << "{reads " << h.lecturas << ", writes " << h.escrituras << ", conversions " << h.conversiones << "}";
}

Huella diferencia(const Huella& antes, const Huella& despues) {
  return {despues.lecturas - antes.lecturas, despues.escrituras - antes.escrituras,
          despues.conversiones - antes.conversiones};
}

TEST(Nulos, EveryOperationInBothModesWithNullOutArguments) {
  // The ten operations in the order a control program calls them, each with
  // the out-arguments a and b where it has them, and its result in both modes.
  const struct {
    const char* nombre;
    int32_t (*llamar)(int32_t* a, int32_t* b);
    int32_t resultado;
  } operaciones[] = {
      {"Initial", [](int32_t* a, int32_t* b) { return IO_7240_Initial(0, a, b); }, 0},
      {"DO", [](int32_t*, int32_t*) { return IO_7240_DO(0, 0x6355); }, 0},
      {"DI", [](int32_t* a, int32_t*) { return IO_7240_DI(0, a); }, 0},
      {"DI_Channel 12", [](int32_t* a, int32_t*) { return IO_7240_DI_Channel(0, 12, a); }, 0},
      {"DI_Channel 16", [](int32_t* a, int32_t*) { return IO_7240_DI_Channel(0, 16, a); }, 12},
      {"DA", [](int32_t*, int32_t*) { return IO_7240_DA(0, 0, 3210); }, 0},
      {"AD_Set_Mode", [](int32_t*, int32_t*) { return IO_7240_AD_Set_Mode(0, 0); }, 0},
      {"AD_Set_Range", [](int32_t*, int32_t*) { return IO_7240_AD_Set_Range(0, 0); }, 0},
      {"AD_Set_Channel", [](int32_t*, int32_t*) { return IO_7240_AD_Set_Channel(0, 7); }, 0},
      {"AD_Soft_Trig", [](int32_t*, int32_t*) { return IO_7240_AD_Soft_Trig(0); }, 0},
      {"AD_Aquire", [](int32_t* a, int32_t*) { return IO_7240_AD_Aquire(0, a); }, 0},
  };
  const struct {
    const char* nombre;
    Respuesta respuesta;
    int simulador;
  } modos[] = {{"card", Respuesta::No, 0}, {"simulator", Respuesta::Si, 1}};

  for (const auto& modo : modos) {
    tarjeta_virtual_reiniciar();
    tarjeta_virtual_fijar_DI(0, 0x1001);
    tarjeta_virtual_fijar_voltios(0, 7, 1.25);
    falso_reiniciar();
    std::string estado = "1000000000001000";
    for (int k = 0; k < 16; ++k) estado += k == 7 ? ",1.250000" : ",0.000000";
    falso_kalovet().respuestas = {estado};
    acceso::reiniciar_para_pruebas();
    acceso::fijar_plataforma({preguntar, nullptr, terminar});
    respuesta_modo = modo.respuesta;

    for (const auto& op : operaciones) {
      int32_t a = -7, b = -7;
      Huella antes = huella();
      EXPECT_EQ(op.llamar(&a, &b), op.resultado) << modo.nombre << ", " << op.nombre << " with valid out-arguments";
      const Huella con_validos = diferencia(antes, huella());

      antes = huella();
      EXPECT_EQ(op.llamar(nullptr, nullptr), op.resultado) << modo.nombre << ", " << op.nombre << " with null";
      EXPECT_EQ(diferencia(antes, huella()), con_validos) << modo.nombre << ", " << op.nombre;
    }
    EXPECT_EQ(modo_simulador, modo.simulador) << modo.nombre;
  }
}

}  // namespace
