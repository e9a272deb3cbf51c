// Request-reply exchanges per second over loopback with the simulator's panel
// live (offscreen), against a minimal reference server that answers the same
// bytes with no GUI and against a libmodbus TCP server answering the
// equivalent read (16 discrete inputs and 16 input registers). The simulator
// and the reference server take turns of 25 ms with the same clients, so that
// both meet the same machine load, on one processor; each side's figures are
// medians of its turns, and turns caught in a slow state of the machine are
// left out and counted (see medir_por_turnos). Then a flood of
// write messages from 4 clients for 5 s while a timer on the panel's event
// loop measures how late it fires; at its end, the panel's controls must show
// the last write's outputs, and the screen must catch up with them (the time it
// took after the last answer is printed). Exit status 1 when they do not.
//
// The window, its server and the panel run on the main thread as in kalovet;
// the clients are threads of this process with blocking sockets. The server
// listens on a free port (not 1024), so the benchmark runs beside a simulator.
//
//   bench_comunicacion [seconds per measurement, default 2]
//   bench_comunicacion instrucciones [exchanges, default 20000]  (under callgrind:
//                                    see instrucciones_intercambio.sh)
#include "simulador/estado.h"
#include "simulador/fp.h"
#include "simulador/propa.h"
#include "soporte/en_el_bucle.h"
#include "soporte/modbus_plano.h"
#include "soporte/red_prueba.h"
#include "simulador/mensajes.h"
#include "simulador/tcpip.h"
#include "ventanas/cajas.h"
#include "ventanas/compas.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>

#include <modbus/modbus.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(nombre)
#endif

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Reloj = std::chrono::steady_clock;
double segundos_medida = 2.0;

using red_prueba::escucha_local;
using red_prueba::puerto_libre;

int conectar(uint16_t puerto) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(puerto);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    std::perror("connect");
    std::exit(1);
  }
  int uno = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &uno, sizeof uno);
  return fd;
}

// One exchange: send the message, read until the answer of known length came.
bool intercambio(int fd, const std::string& m, size_t largo) {
  if (::send(fd, m.data(), m.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(m.size())) return false;
  char buf[512];
  size_t n = 0;
  while (n < largo) {
    ssize_t r = ::recv(fd, buf + n, sizeof buf - n, 0);
    if (r <= 0) return false;
    n += static_cast<size_t>(r);
  }
  return true;
}

struct Resultado {
  double por_segundo = 0;
  double mediana_us = 0;
  double p99_us = 0;
  double cpu_us = -1;  // the serving thread's processor time per exchange
};

// Processor time a thread has used so far, in microseconds.
double cpu_us(clockid_t reloj) {
  timespec t{};
  ::clock_gettime(reloj, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

// Processor time of the calling thread per call of f(i), i = 0..veces-1, in
// microseconds: the least of 5 rounds, which other work on the machine
// disturbs least.
template <class F>
double por_llamada_us(int veces, F f) {
  double mejor = 1e300;
  for (int r = 0; r < 5; ++r) {
    const double t0 = cpu_us(CLOCK_THREAD_CPUTIME_ID);
    for (int i = 0; i < veces; ++i) f(i);
    mejor = std::min(mejor, (cpu_us(CLOCK_THREAD_CPUTIME_ID) - t0) / veces);
  }
  return mejor;
}

// n client threads, each doing exchanges for segundos_medida; the first
// client's round trips give the median.
template <class Abrir, class Cambio, class Cerrar>
Resultado medir(int n, Abrir abrir, Cambio cambio, Cerrar cerrar) {
  std::atomic<long> total{0};
  std::vector<double> tiempos;
  std::vector<std::thread> hilos;
  std::atomic<int> listos{0};
  std::atomic<bool> salida{false};
  for (int i = 0; i < n; ++i) {
    hilos.emplace_back([&, i] {
      auto c = abrir();
      listos++;
      while (!salida.load()) std::this_thread::yield();
      const auto fin = Reloj::now() + std::chrono::duration<double>(segundos_medida);
      long k = 0;
      std::vector<double> mios;
      if (i == 0) mios.reserve(200000);
      for (;;) {
        const auto t0 = Reloj::now();
        if (t0 >= fin) break;
        if (!cambio(c, k)) {
          std::fprintf(stderr, "exchange failed\n");
          std::exit(1);
        }
        ++k;
        if (i == 0) mios.push_back(std::chrono::duration<double, std::micro>(Reloj::now() - t0).count());
      }
      total += k;
      if (i == 0) tiempos = std::move(mios);
      cerrar(c);
    });
  }
  while (listos.load() < n) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  salida = true;
  for (auto& h : hilos) h.join();
  Resultado r;
  r.por_segundo = total / segundos_medida;
  if (!tiempos.empty()) {
    std::sort(tiempos.begin(), tiempos.end());
    r.mediana_us = tiempos[tiempos.size() / 2];
    r.p99_us = tiempos[tiempos.size() * 99 / 100];
  }
  return r;
}

const std::string LECTURA = "lectura";
const std::string ESCRITURAS[2] = {"0000000000000101,1.250000,-2.000000", "1010000000000000,-3.500000,4.000000"};

// What the clients send: "lectura"; one write message again and again (the
// panel's refresh runs, nothing on it changes but the needles drawn again in
// place); or two write messages in turn (every write turns 4 output lamps and
// moves both gauges, and the panel paints once a frame).
enum class Tipo { lectura, escritura_igual, escritura_alterna };
const char* nombre(Tipo t) {
  return t == Tipo::lectura ? "lectura" : t == Tipo::escritura_igual ? "write=" : "write<>";
}

// The message a client sends as its k-th exchange with one server.
bool intercambio_texto(int fd, Tipo tipo, long k) {
  switch (tipo) {
    case Tipo::lectura:
      return intercambio(fd, LECTURA, 160);
    case Tipo::escritura_igual:
      return intercambio(fd, ESCRITURAS[0], 2);
    case Tipo::escritura_alterna:
      return intercambio(fd, ESCRITURAS[k & 1], 2);
  }
  return false;
}

// The same exchanges with two servers (0: kalovet, 1: the reference), n
// clients each connected to both, taking turns of kRodaja: the clients talk to
// one server for a turn, then to the other, alternating who goes first, until
// each had segundos_medida. On a shared, loaded machine the load changes from
// one second to the next; in turns, both servers meet the same load, and their
// ratio holds where two measurements one after the other would not.
// Connections stay open across the turns (a new connection changes the
// panel's background).
//
// Each turn is measured on its own: its exchanges per second, the median of
// its round trips and the processor time the serving thread spent in it. A
// side's figure is the median of its turns. The machine falls now and then
// into a state in which every round trip of whichever server is measured
// takes several times as long (wake-ups between the two threads of an
// exchange); a turn whose own median round trip is more than kLento times that
// of the side's best turns (its fastest tenth) is such a turn, and it is left
// out on either side and counted.
constexpr std::chrono::milliseconds kRodaja{25};
constexpr double kLento = 2.0;

// The processor the turns run on (-1: wherever the system puts them). Both
// servers' threads and the clients run there: a round trip between threads
// on two processors waits for the other one to wake up, and how long depends
// on where the system happens to place each thread, which differs from one
// server to the other and changes from second to second. On one processor
// each round trip costs what its threads do.
int cpu_turnos = -1;

void clavar(pthread_t hilo, int cpu) {
  if (cpu < 0) return;
  cpu_set_t c;
  CPU_ZERO(&c);
  CPU_SET(cpu, &c);
  ::pthread_setaffinity_np(hilo, sizeof c, &c);
}

void soltar(pthread_t hilo, const cpu_set_t& todas) { ::pthread_setaffinity_np(hilo, sizeof todas, &todas); }

struct PorTurnos {
  Resultado r;
  int turnos = 0;
  int rechazados = 0;
};

double mediana(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::array<PorTurnos, 2> medir_por_turnos(Tipo tipo, int n, const uint16_t (&puertos)[2],
                                          const clockid_t (&relojes)[2]) {
  const int rondas =
      std::max(1, static_cast<int>(std::lround(segundos_medida / std::chrono::duration<double>(kRodaja).count())));
  const int nturnos = 2 * rondas;
  std::vector<int> lado(nturnos);
  for (int r = 0; r < rondas; ++r)
    for (int j = 0; j < 2; ++j) lado[2 * r + j] = (r + j) & 1;  // who goes first changes every round

  // The turn running (its index), kEspera between turns, kFin at the end.
  constexpr int kEspera = -1, kFin = -2;
  std::atomic<int> turno{kEspera};
  std::atomic<int> en_curso{0};  // clients inside an exchange
  std::vector<std::atomic<long>> hechos(nturnos);
  std::vector<std::vector<double>> tiempos(nturnos);  // round trips of each turn, all clients
  std::mutex tiempos_m;
  std::atomic<int> listos{0};
  std::vector<std::thread> hilos;
  for (int i = 0; i < n; ++i) {
    hilos.emplace_back([&] {
      clavar(::pthread_self(), cpu_turnos);
      const int fd[2] = {conectar(puertos[0]), conectar(puertos[1])};
      long k[2] = {0, 0};
      std::vector<std::vector<double>> mios(nturnos);
      listos++;
      for (;;) {
        ++en_curso;
        const int t = turno.load();
        if (t < 0) {
          --en_curso;
          if (t == kFin) break;
          std::this_thread::yield();
          continue;
        }
        const int s = lado[t];
        const auto t0 = Reloj::now();
        if (!intercambio_texto(fd[s], tipo, k[s])) {
          std::fprintf(stderr, "exchange with %s failed: %s\n", s == 0 ? "kalovet" : "the reference",
                       std::strerror(errno));
          std::exit(1);
        }
        mios[t].push_back(std::chrono::duration<double, std::micro>(Reloj::now() - t0).count());
        ++k[s];
        ++hechos[t];
        --en_curso;
      }
      for (int s = 0; s < 2; ++s) ::close(fd[s]);
      std::lock_guard<std::mutex> l(tiempos_m);
      for (int t = 0; t < nturnos; ++t) tiempos[t].insert(tiempos[t].end(), mios[t].begin(), mios[t].end());
    });
  }
  while (listos.load() < n) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::vector<double> segundos(nturnos), cpu(nturnos);
  for (int t = 0; t < nturnos; ++t) {
    const int s = lado[t];
    const double c0 = cpu_us(relojes[s]);
    const auto t0 = Reloj::now();
    turno = t;
    std::this_thread::sleep_for(kRodaja);
    turno = kEspera;
    // The turn ends when its last exchange has been answered.
    while (en_curso.load() != 0) std::this_thread::yield();
    segundos[t] = std::chrono::duration<double>(Reloj::now() - t0).count();
    cpu[t] = cpu_us(relojes[s]) - c0;
  }
  turno = kFin;
  for (auto& h : hilos) h.join();

  std::array<PorTurnos, 2> res;
  std::vector<double> p50(nturnos, 0);
  // A side's best: its fastest tenth of turns. The one fastest turn alone can
  // be one in which some of many clients had not run yet.
  double mejor[2] = {0, 0};
  for (int s = 0; s < 2; ++s) {
    std::vector<double> v;
    for (int t = 0; t < nturnos; ++t) {
      if (lado[t] != s || tiempos[t].empty()) continue;
      p50[t] = mediana(tiempos[t]);
      v.push_back(p50[t]);
    }
    std::sort(v.begin(), v.end());
    if (!v.empty()) mejor[s] = v[v.size() / 10];
  }
  for (int s = 0; s < 2; ++s) {
    std::vector<double> ritmos, medianas, todos;
    double cpu_total = 0;
    long hechos_total = 0;
    PorTurnos& p = res[s];
    for (int t = 0; t < nturnos; ++t) {
      if (lado[t] != s) continue;
      ++p.turnos;
      if (tiempos[t].empty() || p50[t] > kLento * mejor[s]) {
        ++p.rechazados;
        continue;
      }
      ritmos.push_back(hechos[t] / segundos[t]);
      medianas.push_back(p50[t]);
      todos.insert(todos.end(), tiempos[t].begin(), tiempos[t].end());
      cpu_total += cpu[t];
      hechos_total += hechos[t];
    }
    p.r.por_segundo = mediana(ritmos);
    p.r.mediana_us = mediana(medianas);
    if (!todos.empty()) {
      std::sort(todos.begin(), todos.end());
      p.r.p99_us = todos[todos.size() * 99 / 100];
    }
    if (hechos_total > 0) p.r.cpu_us = cpu_total / hechos_total;
  }
  return res;
}

// ---- (c) the minimal reference server: epoll, one thread, same bytes -------

class Referencia {
 public:
  Referencia() {
    escucha_ = escucha_local(&puerto_, 128);
    respuesta_ = std::string(16, '0');
    for (int i = 0; i < 16; ++i) respuesta_ += ",0.000000";
    hilo_ = std::thread([this] { servir(); });
  }
  ~Referencia() {
    fin_ = true;
    ::shutdown(escucha_, SHUT_RDWR);
    hilo_.join();
    ::close(escucha_);
  }
  uint16_t puerto() const { return puerto_; }
  // Runs f on the serving thread, between two turns of its loop, and returns
  // once it ran (within the loop's 100 ms wait).
  void en_su_hilo(std::function<void()> f) {
    std::unique_lock<std::mutex> l(encargo_m_);
    encargo_ = std::move(f);
    encargo_cv_.wait(l, [&] { return !encargo_; });
  }
  clockid_t reloj_cpu() {
    clockid_t c{};
    ::pthread_getcpuclockid(hilo_.native_handle(), &c);
    return c;
  }
  pthread_t hilo() { return hilo_.native_handle(); }

 private:
  void servir() {
    const int ep = ::epoll_create1(0);
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.fd = escucha_;
    ::epoll_ctl(ep, EPOLL_CTL_ADD, escucha_, &e);
    epoll_event ev[64];
    char buf[65536];
    while (!fin_) {
      {
        std::lock_guard<std::mutex> l(encargo_m_);
        if (encargo_) {
          encargo_();
          encargo_ = nullptr;
          encargo_cv_.notify_all();
        }
      }
      const int n = ::epoll_wait(ep, ev, 64, 100);
      for (int i = 0; i < n; ++i) {
        const int fd = ev[i].data.fd;
        if (fd == escucha_) {
          const int c = ::accept(escucha_, nullptr, nullptr);
          if (c < 0) continue;
          int uno = 1;
          ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &uno, sizeof uno);
          epoll_event ec{};
          ec.events = EPOLLIN;
          ec.data.fd = c;
          ::epoll_ctl(ep, EPOLL_CTL_ADD, c, &ec);
          continue;
        }
        const ssize_t r = ::recv(fd, buf, sizeof buf, 0);
        if (r <= 0) {
          ::epoll_ctl(ep, EPOLL_CTL_DEL, fd, nullptr);
          ::close(fd);
          continue;
        }
        if (r == 7 && std::memcmp(buf, "lectura", 7) == 0)
          ::send(fd, respuesta_.data(), respuesta_.size(), MSG_NOSIGNAL);
        else
          ::send(fd, "OK", 2, MSG_NOSIGNAL);
      }
    }
    ::close(ep);
  }
  uint16_t puerto_;
  int escucha_;
  std::string respuesta_;
  std::atomic<bool> fin_{false};
  std::mutex encargo_m_;
  std::condition_variable encargo_cv_;
  std::function<void()> encargo_;
  std::thread hilo_;
};

// ---- (d) a libmodbus TCP server, many clients, select loop ----------------

using ServidorModbus = soporte::ModbusPlano;

// One equivalent read: 16 discrete inputs, then 16 input registers.
Resultado medir_modbus(uint16_t puerto, int n) {
  return medir(
      n,
      [&] {
        modbus_t* m = modbus_new_tcp("127.0.0.1", puerto);
        if (modbus_connect(m) != 0) {
          std::fprintf(stderr, "modbus_connect: %s\n", modbus_strerror(errno));
          std::exit(1);
        }
        return m;
      },
      [](modbus_t* m, long) {
        uint8_t bits[16];
        uint16_t regs[16];
        return modbus_read_input_bits(m, 0, 16, bits) == 16 && modbus_read_input_registers(m, 0, 16, regs) == 16;
      },
      [](modbus_t* m) {
        modbus_close(m);
        modbus_free(m);
      });
}

// ---- instructions per exchange, under callgrind -----------------------------

// For each kind of exchange, with 1 and with 8 clients: `veces` exchanges with
// kalovet, then as many with the reference, each run between a reset and a
// dump of callgrind's counts on the panel's thread and on the reference's
// serving thread, named "<thread>|<server> <kind> <clients> <exchanges>".
// Run under callgrind with one output file per thread (see
// instrucciones_intercambio.sh), the panel's counts while kalovet serves and
// the reference's while it serves are the instructions each server spends per
// exchange, which other work on the machine does not change. Outside callgrind
// it only runs the exchanges.
void contar_instrucciones(uint16_t puerto, long veces) {
  Referencia ref;
  const uint16_t puertos[2] = {puerto, ref.puerto()};
  for (Tipo tipo : {Tipo::lectura, Tipo::escritura_igual, Tipo::escritura_alterna})
    for (int n : {1, 8}) {
      std::vector<std::array<int, 2>> fd(n);
      std::vector<std::array<long, 2>> k(n, {0, 0});
      for (auto& f : fd) f = {conectar(puertos[0]), conectar(puertos[1])};
      // n clients, each `cada` exchanges with server s, all at once.
      auto ronda = [&](int s, long cada, const char* nombre_dump) {
        std::atomic<bool> ya{false};
        std::vector<std::thread> hilos;
        for (int i = 0; i < n; ++i)
          hilos.emplace_back([&, i] {
            while (!ya.load()) std::this_thread::yield();
            for (long j = 0; j < cada; ++j)
              if (!intercambio_texto(fd[i][s], tipo, k[i][s]++)) {
                std::fprintf(stderr, "exchange failed: %s\n", std::strerror(errno));
                std::exit(1);
              }
          });
        if (nombre_dump) {
          soporte::en_el_bucle([] { CALLGRIND_ZERO_STATS; });
          ref.en_su_hilo([] { CALLGRIND_ZERO_STATS; });
        }
        ya = true;
        for (auto& h : hilos) h.join();
        if (nombre_dump) {
          const std::string panel = std::string("panel|") + nombre_dump;
          const std::string referencia = std::string("referencia|") + nombre_dump;
          soporte::en_el_bucle([&] { CALLGRIND_DUMP_STATS_AT(panel.c_str()); });
          ref.en_su_hilo([&] { CALLGRIND_DUMP_STATS_AT(referencia.c_str()); });
        }
      };
      for (int s = 0; s < 2; ++s) ronda(s, 200, nullptr);  // connections accepted, buffers grown
      const long cada = std::max(1L, veces / n);
      for (int s = 0; s < 2; ++s) {
        const std::string nombre_dump = std::string(s == 0 ? "kalovet " : "reference ") + nombre(tipo) + " " +
                                        std::to_string(n) + " " + std::to_string(cada * n);
        ronda(s, cada, nombre_dump.c_str());
      }
      for (auto& f : fd) {
        ::close(f[0]);
        ::close(f[1]);
      }
    }
}

// ---- the flood --------------------------------------------------------------

struct Inundacion {
  long mensajes = 0;
  double retraso_max_ms = 0;
  double retraso_p99_ms = 0;
  bool panel_al_dia = false;     // the controls show the last write's outputs
  double pantalla_ms = -1;       // when the screen showed them, after the last answer
  bool pantalla_al_dia = false;  // the screen still shows them at the end
  long pasadas = 0;              // painting passes of the panel during the flood
  std::string ultimo;
};

std::string lamparas_DO() {
  std::string s;
  for (int n = 15; n >= 0; --n) s += fprin->lo[n]->brocha() == ventanas::clRed ? '1' : '0';
  return s;
}

// Whether the picture the window system holds of the panel is the panel as its
// controls draw it now.
bool pantalla_al_dia() {
  const QImage en_pantalla =
      fprin->screen()->grabWindow(fprin->winId()).toImage().convertToFormat(QImage::Format_RGB32);
  const QImage ahora = fprin->grab().toImage().convertToFormat(QImage::Format_RGB32);
  return !en_pantalla.isNull() && en_pantalla == ahora;
}

}  // namespace

int main(int argc, char** argv) {
  // "instrucciones [exchanges]": only the exchanges counted under callgrind.
  const bool instrucciones = argc > 1 && std::strcmp(argv[1], "instrucciones") == 0;
  const long veces = instrucciones && argc > 2 ? std::atol(argv[2]) : 20000;
  if (argc > 1 && !instrucciones) segundos_medida = std::atof(argv[1]);
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ventanas::responder_mensajes([](const ventanas::Caja& c) {
    std::fprintf(stderr, "[caja] %s\n", c.texto.c_str());
    return ventanas::Respuesta::OK;
  });
  QApplication app(argc, argv);
  iniciar_estado();
  const uint16_t puerto = puerto_libre();
  fijar_puerto_escucha(puerto);
  fprin = new Tfprin;
  ChatForm = new TChatForm;
  Propaganda = new TPropaganda;
  fprin->show();  // the splash's second, then the panel with every signal drawn

  // The event loop's timer: every 10 ms; its lateness is recorded.
  std::mutex retrasos_m;
  std::vector<double> retrasos;
  bool midiendo = false;
  QElapsedTimer reloj;
  reloj.start();
  qint64 previsto = 0;
  QTimer tic;
  tic.setTimerType(Qt::PreciseTimer);
  tic.setInterval(10);
  QObject::connect(&tic, &QTimer::timeout, [&] {
    const qint64 ahora = reloj.nsecsElapsed();
    if (midiendo) {
      std::lock_guard<std::mutex> l(retrasos_m);
      retrasos.push_back(std::max<qint64>(0, ahora - previsto) / 1e6);
    }
    previsto = ahora + 10'000'000;
  });

  bool ok = false;
  clockid_t reloj_panel{};
  ::pthread_getcpuclockid(::pthread_self(), &reloj_panel);
  std::thread orquesta([&] {
    if (instrucciones) {
      contar_instrucciones(puerto, veces);
      ok = true;
      QMetaObject::invokeMethod(
          qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
      return;
    }
    std::printf("kalovet exchanges over loopback, %.1f s per measurement, panel live (offscreen)\n\n", segundos_medida);
    Referencia ref;
    ServidorModbus mb;
    cpu_set_t todas;
    ::sched_getaffinity(0, sizeof todas, &todas);
    if (CPU_COUNT(&todas) > 1) cpu_turnos = ::sched_getcpu();
    soporte::en_el_bucle([] { clavar(::pthread_self(), cpu_turnos); });
    clavar(ref.hilo(), cpu_turnos);
    struct Fila {
      const char* que;
      int n;
      PorTurnos k, r;
    };
    std::vector<Fila> filas;
    for (Tipo t : {Tipo::lectura, Tipo::escritura_igual, Tipo::escritura_alterna})
      for (int n : {1, 8}) {
        const auto kr = medir_por_turnos(t, n, {puerto, ref.puerto()}, {reloj_panel, ref.reloj_cpu()});
        filas.push_back({nombre(t), n, kr[0], kr[1]});
      }
    soporte::en_el_bucle([&] { soltar(::pthread_self(), todas); });
    soltar(ref.hilo(), todas);
    const Resultado m1 = medir_modbus(mb.puerto(), 1);
    const Resultado m8 = medir_modbus(mb.puerto(), 8);

    std::printf("%-8s %7s %12s %10s %8s %7s %6s %12s %10s %8s %7s %6s %7s\n", "message", "clients", "kalovet/s",
                "median_us", "p99_us", "cpu_us", "slow", "reference/s", "median_us", "p99_us", "cpu_us", "slow",
                "ratio");
    for (const auto& f : filas)
      std::printf("%-8s %7d %12.0f %10.1f %8.1f %7.2f %3d/%-3d %11.0f %10.1f %8.1f %7.2f %3d/%-3d %6.2f\n", f.que, f.n,
                  f.k.r.por_segundo, f.k.r.mediana_us, f.k.r.p99_us, f.k.r.cpu_us, f.k.rechazados, f.k.turnos,
                  f.r.r.por_segundo, f.r.r.mediana_us, f.r.r.p99_us, f.r.r.cpu_us, f.r.rechazados, f.r.turnos,
                  f.k.r.por_segundo / f.r.r.por_segundo);
    std::printf(
        "(write= repeats one write message; write<> alternates two, changing 4 lamps and both gauges;\n"
        " turns of %d ms in alternation, %s; exchanges/s and median_us: medians of the turns;\n"
        " p99_us: of every round trip of the turns kept; slow: turns left out / turns, a turn whose median round\n"
        " trip is over %.0f times that of the side's fastest tenth of turns; cpu_us: processor time of the serving\n"
        " thread per exchange in the turns kept, the panel's thread for kalovet)\n",
        static_cast<int>(kRodaja.count()),
        cpu_turnos >= 0 ? ("servers and clients on processor " + std::to_string(cpu_turnos)).c_str()
                        : "threads where the system puts them",
        kLento);
    std::printf("\nlibmodbus equivalent read (read input bits 16 + read input registers 16):\n");
    std::printf("%7s %22s %12s %22s\n", "clients", "equivalent reads/s", "median_us", "kalovet lectura / modbus");
    std::printf("%7d %22.0f %12.1f %22.2f\n", 1, m1.por_segundo, m1.mediana_us,
                filas[0].k.r.por_segundo / m1.por_segundo);
    std::printf("%7d %22.0f %12.1f %22.2f\n", 8, m8.por_segundo, m8.mediana_us,
                filas[1].k.r.por_segundo / m8.por_segundo);
    std::printf("(libmodbus transactions/s: %.0f with 1 client, %.0f with 8)\n", 2 * m1.por_segundo,
                2 * m8.por_segundo);

    // Where a write's time goes: the message functions on the panel's thread,
    // with and without the panel's refresh of the outputs it triggers.
    soporte::en_el_bucle([&] {
      const int N = 5000;
      const double c_us = por_llamada_us(N, [](int) { (void)componer_estado(); });
      const double a_us = por_llamada_us(N, [](int i) { aplicar_escritura(ESCRITURAS[i & 1]); });
      const double a_igual_us = por_llamada_us(N, [](int) { aplicar_escritura(ESCRITURAS[0]); });
      const double l_us = por_llamada_us(N, [](int i) { (void)leer_escritura(ESCRITURAS[i & 1]); });
      // The painting a changing write asks for (what it changed, and what the
      // painting queued), here out of the panel's pace, which lets the window
      // paint at most once a frame; a complete repaint of the window is the
      // cost of showing it again from nothing.
      const double p_us = por_llamada_us(1000,
                                         [](int i) {
                                           aplicar_escritura(ESCRITURAS[i & 1]);
                                           fprin->compas->pintar_ahora();
                                           QCoreApplication::sendPostedEvents();
                                         }) -
                          a_us;
      const double r_us = por_llamada_us(40, [](int) {
        fprin->update();
        fprin->compas->pintar_ahora();
      });
      std::printf(
          "\non the panel's thread (processor time, best of 5 rounds): componer_estado %.2f us; "
          "aplicar_escritura %.2f us (of which the scan %.2f us, the rest the panel's mostrar_DO and "
          "mostrar_DA), %.2f us for the same message again; "
          "painting what a changing write changed %.0f us (at most once a %d ms frame); "
          "a complete repaint of the window %.0f us\n",
          c_us, a_us, l_us, a_igual_us, p_us, ventanas::Compas::kFotogramaMs, r_us);
    });

    // Flood: 4 clients write as fast as they can for 5 s.
    long pasadas_antes = 0;
    soporte::en_el_bucle([&] {
      previsto = reloj.nsecsElapsed() + 10'000'000;
      midiendo = true;
      pasadas_antes = fprin->compas->pasadas();
    });
    std::atomic<long> enviados{0};
    std::mutex ultima_m;
    Reloj::time_point ultima_respuesta{};
    std::vector<std::thread> hilos;
    const auto fin = Reloj::now() + std::chrono::seconds(5);
    for (int i = 0; i < 4; ++i)
      hilos.emplace_back([&, i] {
        const int fd = conectar(puerto);
        long k = 0;
        char m[64];
        while (Reloj::now() < fin) {
          const unsigned bits = static_cast<unsigned>((k * 4 + i) & 0xFFFF);
          std::string b;
          for (int p = 15; p >= 0; --p) b += (bits >> p) & 1 ? '1' : '0';
          std::snprintf(m, sizeof m, "%s,%d.%06d,-%d.500000", b.c_str(), i, static_cast<int>(k % 1000000),
                        static_cast<int>(k % 10));
          if (!intercambio(fd, m, 2)) std::exit(1);
          ++k;
        }
        const auto ahora = Reloj::now();
        {
          std::lock_guard<std::mutex> l(ultima_m);
          ultima_respuesta = std::max(ultima_respuesta, ahora);
        }
        enviados += k;
        ::close(fd);
      });
    for (auto& h : hilos) h.join();
    Inundacion r;
    r.mensajes = enviados;
    // The screen catches up with the last write: the picture the window
    // system holds, looked at every millisecond from the panel's loop, until
    // it is the panel drawn afresh from its controls (or for 1 s at most).
    for (;;) {
      bool al_dia = false;
      soporte::en_el_bucle([&] { al_dia = pantalla_al_dia(); });
      const double ms = std::chrono::duration<double, std::milli>(Reloj::now() - ultima_respuesta).count();
      if (al_dia) {
        r.pantalla_ms = ms;
        break;
      }
      if (ms > 1000) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the memos take their last text
    soporte::en_el_bucle([&] {
      midiendo = false;
      r.pasadas = fprin->compas->pasadas() - pasadas_antes;
      const std::string ultimo = ChatForm->Memo2->toPlainText().toStdString();
      const escritura_leida e = leer_escritura(ultimo);
      r.ultimo = ultimo;
      char da1[64], da2[64];
      std::snprintf(da1, sizeof da1, "DA1 = %6.3fv", e.voltios[0]);
      std::snprintf(da2, sizeof da2, "DA2 = %6.3fv", e.voltios[1]);
      r.panel_al_dia = lamparas_DO() == std::string(e.campo, 16) && fprin->lada0->text().toStdString() == da1 &&
                       fprin->lada1->text().toStdString() == da2 && medidor_DA1->valor_actual() == e.voltios[0] &&
                       medidor_DA2->valor_actual() == e.voltios[1];
      r.pantalla_al_dia = pantalla_al_dia();
    });
    {
      std::lock_guard<std::mutex> l(retrasos_m);
      std::sort(retrasos.begin(), retrasos.end());
      if (!retrasos.empty()) {
        r.retraso_max_ms = retrasos.back();
        r.retraso_p99_ms = retrasos[retrasos.size() * 99 / 100];
      }
    }
    std::printf(
        "\nflood: 4 clients, 5 s, %ld write messages (%.0f/s); 10 ms timer on the panel's loop: "
        "%zu ticks, lateness p99 %.2f ms, max %.2f ms; %ld painting passes of the panel (%.0f/s)\n",
        r.mensajes, r.mensajes / 5.0, retrasos.size(), r.retraso_p99_ms, r.retraso_max_ms, r.pasadas, r.pasadas / 5.0);
    std::printf("last message \"%s\": panel's controls show its outputs: %s; ", r.ultimo.c_str(),
                r.panel_al_dia ? "yes" : "NO");
    if (r.pantalla_ms >= 0)
      std::printf("the screen showed them %.1f ms after the last answer (frame %d ms)", r.pantalla_ms,
                  ventanas::Compas::kFotogramaMs);
    else
      std::printf("the screen did NOT show them within 1 s");
    std::printf("; and still shows them: %s\n", r.pantalla_al_dia ? "yes" : "NO");
    ok = r.panel_al_dia && r.pantalla_al_dia && r.pantalla_ms >= 0;
    std::fflush(stdout);
    QMetaObject::invokeMethod(
        qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
  });
  if (!instrucciones) QTimer::singleShot(0, [&] { tic.start(); });
  app.exec();
  orquesta.join();
  return ok ? 0 : 1;
}
