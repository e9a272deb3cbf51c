// Modbus reads per second of kalovet's Modbus server beside a plain libmodbus
// server, in the same run, with 1 and 8 clients; and how late a 10 ms timer
// on kalovet's event loop fires meanwhile.
//
// One read is what a SCADA poll of the card's inputs takes: read 16 discrete
// inputs, then read 16 input registers (two transactions). A write row
// (16 coils, then both holding registers, values changing each time, so the
// panel repaints lamps and gauges) is shown for information.
//
// kalovet's side is the program's own code in this process: the panel
// (offscreen), the communications window with its TCP server and the Modbus
// server, all on the main thread's event loop as in kalovet. The reference
// is a plain libmodbus server on a thread of its own: one select loop over
// every connection, modbus_receive and modbus_reply, a mapping of 16 input
// bits and 16 input registers. Clients are threads with libmodbus's blocking
// client. Both servers listen on free ports.
//
//   bench_modbus [seconds per measurement, default 2]
#include "simulador/estado.h"
#include "simulador/fp.h"
#include "simulador/modbus_control.h"
#include "simulador/modbus_servidor.h"
#include "simulador/propa.h"
#include "soporte/en_el_bucle.h"
#include "soporte/modbus_plano.h"
#include "soporte/red_prueba.h"
#include "simulador/tcpip.h"
#include "ventanas/cajas.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <modbus/modbus.h>

#include <pthread.h>
#include <sys/select.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Reloj = std::chrono::steady_clock;
double segundos_medida = 2.0;

// ---- the reference: a plain libmodbus server --------------------------------

using Referencia = soporte::ModbusPlano;

// ---- clients ------------------------------------------------------------------

enum class Tipo { lectura, escritura };

// n client threads doing reads (or writes) for `segundos`; reads per second
// over all of them.
double medir(int puerto, int n, Tipo tipo, double segundos) {
  std::atomic<long> total{0};
  std::atomic<int> listos{0};
  std::atomic<bool> salida{false};
  std::vector<std::thread> hilos;
  for (int i = 0; i < n; ++i)
    hilos.emplace_back([&, i] {
      modbus_t* m = modbus_new_tcp("127.0.0.1", puerto);
      modbus_set_response_timeout(m, 5, 0);
      if (modbus_connect(m) != 0) {
        std::fprintf(stderr, "modbus_connect: %s\n", modbus_strerror(errno));
        std::exit(1);
      }
      listos++;
      while (!salida) std::this_thread::yield();
      const auto fin = Reloj::now() + std::chrono::duration<double>(segundos);
      long k = 0;
      uint8_t bits[16];
      uint16_t regs[16];
      while (Reloj::now() < fin) {
        bool bien;
        if (tipo == Tipo::lectura) {
          bien = modbus_read_input_bits(m, 0, 16, bits) == 16 && modbus_read_input_registers(m, 0, 16, regs) == 16;
        } else {
          for (int b = 0; b < 16; ++b) bits[b] = static_cast<uint8_t>(((k + i) >> (b % 4)) & 1);
          regs[0] = static_cast<uint16_t>((k * 7 + i) % 10000);
          regs[1] = static_cast<uint16_t>(-((k * 3 + i) % 10000));
          bien = modbus_write_bits(m, 0, 16, bits) == 16 && modbus_write_registers(m, 0, 2, regs) == 2;
        }
        if (!bien) {
          std::fprintf(stderr, "request failed: %s\n", modbus_strerror(errno));
          std::exit(1);
        }
        ++k;
      }
      total += k;
      modbus_close(m);
      modbus_free(m);
    });
  while (listos < n) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  salida = true;
  for (auto& h : hilos) h.join();
  return total / segundos;
}

double mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// ---- the event loop's timer -------------------------------------------------

struct Retrasos {
  std::mutex m;
  std::vector<double> ms;
  bool midiendo = false;
};

struct Cifras {
  size_t tics = 0;
  double p99 = 0, max = 0;
};

Cifras cifras(std::vector<double> ms) {
  Cifras c;
  std::sort(ms.begin(), ms.end());
  c.tics = ms.size();
  if (!ms.empty()) {
    c.max = ms.back();
    c.p99 = ms[ms.size() * 99 / 100];
  }
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) segundos_medida = std::atof(argv[1]);
  if (segundos_medida <= 0) segundos_medida = 2.0;
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ventanas::responder_mensajes([](const ventanas::Caja& c) {
    std::fprintf(stderr, "[caja] %s\n", c.texto.c_str());
    return ventanas::Respuesta::OK;
  });
  QApplication app(argc, argv);
  iniciar_estado();
  fijar_puerto_escucha(red_prueba::puerto_libre());
  fprin = new Tfprin;
  ChatForm = new TChatForm;
  Propaganda = new TPropaganda;
  arrancar_modbus({});
  const int puerto_kalovet = red_prueba::puerto_libre();
  if (!encender_modbus(puerto_kalovet)) return 1;
  fprin->show();  // the splash's second, then the panel with every signal drawn

  // The event loop's timer: every 10 ms, its lateness recorded while asked.
  Retrasos retrasos;
  QElapsedTimer reloj;
  reloj.start();
  qint64 previsto = 0;
  QTimer tic;
  tic.setTimerType(Qt::PreciseTimer);
  tic.setInterval(10);
  QObject::connect(&tic, &QTimer::timeout, [&] {
    const qint64 ahora = reloj.nsecsElapsed();
    {
      std::lock_guard<std::mutex> l(retrasos.m);
      if (retrasos.midiendo) retrasos.ms.push_back(std::max<qint64>(0, ahora - previsto) / 1e6);
    }
    previsto = ahora + 10'000'000;
  });
  auto empezar = [&] {
    soporte::en_el_bucle([&] {
      std::lock_guard<std::mutex> l(retrasos.m);
      retrasos.ms.clear();
      retrasos.midiendo = true;
    });
  };
  auto acabar = [&] {
    std::vector<double> ms;
    soporte::en_el_bucle([&] {
      std::lock_guard<std::mutex> l(retrasos.m);
      retrasos.midiendo = false;
      ms.swap(retrasos.ms);
    });
    return ms;
  };
  // Processor time of the event loop's thread so far, in seconds.
  auto cpu_bucle = [&] {
    timespec t{};
    soporte::en_el_bucle([&] { clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t); });
    return t.tv_sec + t.tv_nsec / 1e9;
  };

  std::thread orquesta([&] {
    // Each measurement is cut into rounds, kalovet and the reference taking
    // turns (first one, then the other), so that a change in the machine's
    // load falls on both; medians of the rounds are shown. The processor time
    // per read of the server's thread (kalovet: its whole event loop) does
    // not depend on the load.
    constexpr int RONDAS = 6;
    const double por_ronda = segundos_medida / RONDAS;
    std::printf(
        "Modbus reads (16 discrete inputs + 16 input registers) per second, %.1f s per measurement in %d "
        "rounds taken in turns\n",
        segundos_medida, RONDAS);
    std::printf(
        "kalovet: its Modbus server on the panel's event loop (panel live, offscreen); "
        "reference: a plain libmodbus server on a thread\n\n");
    Referencia ref;

    empezar();
    std::this_thread::sleep_for(std::chrono::duration<double>(std::min(segundos_medida, 1.0)));
    const Cifras quieto = cifras(acabar());

    struct Fila {
      const char* que;
      int n;
      double k, r, ratio, cpu_k_us, cpu_r_us;
      Cifras retraso;
    };
    std::vector<Fila> filas;
    for (Tipo t : {Tipo::lectura, Tipo::escritura})
      for (int n : {1, 8}) {
        std::vector<double> k, r, ratios, cpu_k, cpu_r, retrasos_k;
        for (int i = 0; i < RONDAS; ++i) {
          double ki = 0, ri = 0;
          auto con_kalovet = [&] {
            empezar();
            const double c0 = cpu_bucle();
            ki = medir(puerto_kalovet, n, t, por_ronda);
            const double c1 = cpu_bucle();
            const auto ms = acabar();
            retrasos_k.insert(retrasos_k.end(), ms.begin(), ms.end());
            cpu_k.push_back((c1 - c0) * 1e6 / (ki * por_ronda));
          };
          auto con_referencia = [&] {
            const double c0 = ref.cpu();
            ri = medir(ref.puerto(), n, t, por_ronda);
            cpu_r.push_back((ref.cpu() - c0) * 1e6 / (ri * por_ronda));
          };
          if (i % 2 == 0) {
            con_kalovet();
            con_referencia();
          } else {
            con_referencia();
            con_kalovet();
          }
          k.push_back(ki);
          r.push_back(ri);
          ratios.push_back(ki / ri);
        }
        filas.push_back({t == Tipo::lectura ? "read" : "write", n, mediana(k), mediana(r), mediana(ratios),
                         mediana(cpu_k), mediana(cpu_r), cifras(retrasos_k)});
      }

    std::printf("%-6s %7s %11s %12s %7s %16s   %s\n", "", "clients", "kalovet/s", "reference/s", "ratio",
                "cpu us/read k|r", "10 ms timer on kalovet's loop: ticks, lateness p99 / max (ms)");
    std::printf("%-6s %7s %11s %12s %7s %16s   %6zu %8.2f / %.2f\n", "idle", "-", "-", "-", "-", "-", quieto.tics,
                quieto.p99, quieto.max);
    for (const Fila& f : filas)
      std::printf("%-6s %7d %11.0f %12.0f %7.2f %8.1f|%-7.1f   %6zu %8.2f / %.2f\n", f.que, f.n, f.k, f.r, f.ratio,
                  f.cpu_k_us, f.cpu_r_us, f.retraso.tics, f.retraso.p99, f.retraso.max);
    std::printf(
        "(read: read input bits 0..15 + read input registers 0..15; write: write coils 0..15 + write "
        "holding registers 0..1, each changing lamps and gauges on kalovet's panel; ratio: median of the "
        "rounds' kalovet / reference; cpu: processor time of the server's thread per read, kalovet's "
        "including its panel and timer; goal for reads: ratio >= 0.70 with lateness under 50 ms)\n");
    std::fflush(stdout);
    QMetaObject::invokeMethod(
        qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
  });
  QTimer::singleShot(0, [&] { tic.start(); });
  app.exec();
  orquesta.join();
  apagar_modbus();
  return 0;
}
