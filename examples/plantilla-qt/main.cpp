// Plantilla de programa de control con ventana para el kit Kalovet.
//
// "Arrancar" pregunta si usar el SIMULADOR o la TARJETA (una caja de mensaje,
// salvo que KALOVET_MODO=simulador o KALOVET_MODO=tarjeta lo diga de
// antemano) y pone en marcha el ciclo de control cada 500 ms; la línea de
// estado muestra lo leído y lo decidido. "Salir" apaga las salidas y termina.
//
// El control de ejemplo es el del depósito de la práctica: temperatura en la
// entrada analógica 0, nivel en la 1, sobrecalentamiento en la entrada digital
// 0, rebose en la 1; válvula, bomba y calentador en las salidas digitales 0, 1
// y 2. Cambia ciclo() por tus propias reglas.
#include <acceso.h>

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace {

constexpr int32_t kTarjeta = 0;
constexpr int32_t kValvula = 1 << 0, kBomba = 1 << 1, kCalentador = 1 << 2;

// Una conversión del canal en el rango 0 (-5 V a +5 V): el código de 12 bits.
int32_t leer_ad(int32_t canal) {
  int32_t palabra = 0;
  IO_7240_AD_Set_Range(kTarjeta, 0);
  IO_7240_AD_Set_Channel(kTarjeta, canal);
  IO_7240_AD_Soft_Trig(kTarjeta);
  IO_7240_AD_Aquire(kTarjeta, &palabra);
  return palabra >> 4;
}

int32_t leer_di(int32_t canal) {
  int32_t bit = 0;
  IO_7240_DI_Channel(kTarjeta, canal, &bit);
  return bit;
}

class Ventana : public QWidget {
 public:
  Ventana() {
    setWindowTitle("Plantilla Kalovet");
    setFixedSize(420, 90);
    arrancar_.setGeometry(10, 10, 100, 30);
    salir_.setGeometry(120, 10, 100, 30);
    estado_.setGeometry(10, 50, 400, 30);
    connect(&arrancar_, &QPushButton::clicked, this, [this] { arrancar(); });
    connect(&salir_, &QPushButton::clicked, this, [this] { salir(); });
    connect(&reloj_, &QTimer::timeout, this, [this] { ciclo(); });
  }

 private:
  void arrancar() {
    arrancar_.setEnabled(false);
    int32_t base = 0, irq = 0;
    if (IO_7240_Initial(kTarjeta, &base, &irq) != 0) {  // la pregunta; "Cancelar" termina aquí
      estado_.setText("No puedo iniciar la tarjeta");
      return;
    }
    IO_7240_AD_Set_Mode(kTarjeta, 0);
    IO_7240_DO(kTarjeta, 0);
    estado_.setText(modo_simulador == 1 ? "En marcha con el SIMULADOR" : "En marcha con la TARJETA");
    reloj_.start(500);
  }

  void ciclo() {
    const double temperatura = leer_ad(0) * 100.0 / 4096;    // 0 a 100 ºC
    const double nivel = leer_ad(1) * 8000.0 / 4096;         // 0 a 8000
    const bool alarma = leer_di(0) == 1 || leer_di(1) == 1;  // sobrecalentamiento o rebose
    int32_t salidas = 0;
    if (!alarma) {
      if (temperatura >= 25 && temperatura <= 35 && nivel > 0) salidas |= kValvula;
      if (nivel < 7000) salidas |= kBomba;
      if (temperatura < 30) salidas |= kCalentador;
    }
    IO_7240_DO(kTarjeta, salidas);
    estado_.setText(QString("T = %1 ºC  nivel = %2  válvula %3  bomba %4  calentador %5")
                        .arg(temperatura, 0, 'f', 1)
                        .arg(nivel, 0, 'f', 0)
                        .arg((salidas & kValvula) != 0)
                        .arg((salidas & kBomba) != 0)
                        .arg((salidas & kCalentador) != 0));
  }

  void salir() { close(); }

  // Al cerrar la ventana, con "Salir" o con la X del título: si la tarjeta o
  // el simulador están en uso, todas las salidas apagadas.
  void closeEvent(QCloseEvent* evento) override {
    if (reloj_.isActive()) {
      reloj_.stop();
      IO_7240_DO(kTarjeta, 0);
      IO_7240_DA(kTarjeta, 0, 0);
      IO_7240_DA(kTarjeta, 1, 0);
      if (modo_simulador == 1) desconectar_simulador();
    }
    evento->accept();
  }

  QPushButton arrancar_{"Arrancar", this};
  QPushButton salir_{"Salir", this};
  QLabel estado_{"Pulsa Arrancar", this};
  QTimer reloj_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Ventana ventana;
  ventana.show();
  return app.exec();
}
