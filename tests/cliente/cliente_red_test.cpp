// The client library against a scripted stand-in of the simulator's server (no
// Qt, so it also runs in the sanitizer build): replies that arrive in pieces,
// connections the server drops, a server that stops answering, and the bounds
// of every call.
#include "cliente/kalovet.h"
#include "soporte/red_prueba.h"
#include "soporte/respuesta_estado.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Reloj = std::chrono::steady_clock;

const std::string RESPUESTA = [] {
  std::array<double, 16> ad;
  ad.fill(0.0005);
  ad[0] = -5;
  return soporte::respuesta_estado("1000000000000001", ad);
}();

// How the stand-in answers.
struct Guion {
  size_t trozo = 0;                // send replies in pieces of this size (0: whole)
  int pausa_ms = 0;                // pause between pieces
  int cerrar_tras = 0;             // close each connection after this many answers (0: never)
  std::string antes_de_respuesta;  // sent with each state reply, in the same piece, before it
  std::atomic<bool> mudo{false};   // never answer
  std::atomic<int> conexiones{0};
  std::atomic<int> cerradas{0};  // connections the client closed
  std::atomic<int> mensajes{0};
  std::mutex m;
  std::string ultimo_;
  std::string sin_respuesta_;  // every byte received while mudo, in order
  std::string ultimo() {
    std::lock_guard<std::mutex> l(m);
    return ultimo_;
  }
  std::string sin_respuesta() {
    std::lock_guard<std::mutex> l(m);
    return sin_respuesta_;
  }
};

class Servidor {
 public:
  explicit Servidor(Guion& g) : g_(g) {
    fd_ = red_prueba::escucha_local(&puerto_);
    hilo_ = std::thread([this] { servir(); });
    ::setenv("KALOVET_HOST", ("localhost:" + std::to_string(puerto_)).c_str(), 1);
  }
  ~Servidor() {
    fin_ = true;
    hilo_.join();
    ::close(fd_);
    kalovet_desconectar();
  }
  uint16_t puerto() const { return puerto_; }

 private:
  void servir() {
    std::vector<pollfd> fds{{fd_, POLLIN, 0}};
    std::vector<int> respondidas{0};
    char buf[65536];
    while (!fin_) {
      if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
      for (size_t i = 0; i < fds.size(); ++i) {
        if (!(fds[i].revents & POLLIN)) continue;
        if (i == 0) {
          const int c = ::accept(fd_, nullptr, nullptr);
          int uno = 1;
          ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &uno, sizeof uno);
          fds.push_back({c, POLLIN, 0});
          respondidas.push_back(0);
          ++g_.conexiones;
          continue;
        }
        const ssize_t r = ::recv(fds[i].fd, buf, sizeof buf, 0);
        if (r <= 0) {
          ::close(fds[i].fd);
          fds[i].fd = -1;
          ++g_.cerradas;
          continue;
        }
        if (g_.mudo.load()) {
          std::lock_guard<std::mutex> l(g_.m);
          g_.sin_respuesta_.append(buf, static_cast<size_t>(r));
          continue;
        }
        ++g_.mensajes;
        const std::string texto(buf, static_cast<size_t>(r));
        {
          std::lock_guard<std::mutex> l(g_.m);
          g_.ultimo_ = texto;
        }
        const std::string resp = texto == "lectura" ? g_.antes_de_respuesta + RESPUESTA : "OK";
        const size_t t = g_.trozo ? g_.trozo : resp.size();
        for (size_t p = 0; p < resp.size(); p += t) {
          ::send(fds[i].fd, resp.data() + p, std::min(t, resp.size() - p), MSG_NOSIGNAL);
          if (g_.pausa_ms) std::this_thread::sleep_for(std::chrono::milliseconds(g_.pausa_ms));
        }
        if (g_.cerrar_tras && ++respondidas[i] >= g_.cerrar_tras) {
          ::close(fds[i].fd);
          fds[i].fd = -1;
        }
      }
      for (size_t i = 1; i < fds.size(); ++i)
        if (fds[i].fd < 0) {
          fds.erase(fds.begin() + static_cast<long>(i));
          respondidas.erase(respondidas.begin() + static_cast<long>(i));
          --i;
        }
    }
    for (size_t i = 1; i < fds.size(); ++i) ::close(fds[i].fd);
  }
  Guion& g_;
  int fd_;
  uint16_t puerto_;
  std::atomic<bool> fin_{false};
  std::thread hilo_;
};

double segundos_desde(Reloj::time_point t0) { return std::chrono::duration<double>(Reloj::now() - t0).count(); }

TEST(ClienteRed, ReplyInPiecesIsJoinedFromItsStructure) {
  for (size_t trozo : {1u, 7u, 16u, 17u, 100u}) {
    Guion g;
    g.trozo = trozo;
    g.pausa_ms = trozo == 1 ? 0 : 5;
    Servidor s(g);
    ASSERT_EQ(kalovet_usar(), 0);
    EXPECT_EQ(std::string(kalovet_rebre()), RESPUESTA) << trozo;
    EXPECT_EQ(std::string(kalovet_rebre()), RESPUESTA) << trozo;
    EXPECT_EQ(kalovet_enviar("0000000000000001,2.500000,-1.000000"), 0) << trozo;
    EXPECT_EQ(g.ultimo(), "0000000000000001,2.500000,-1.000000");
  }
}

// Acknowledgements of an earlier write that reached the simulator in several
// pieces may come just before a state reply, in the same piece as it.
TEST(ClienteRed, LateAcknowledgementsBeforeAReplyInOnePieceAreDropped) {
  for (const char* tarde : {"OK", "OKOK", "OKOKOK"}) {
    Guion g;
    g.antes_de_respuesta = tarde;
    Servidor s(g);
    EXPECT_EQ(std::string(kalovet_rebre()), RESPUESTA) << tarde;
    EXPECT_EQ(kalovet_enviar("0000000000000001,2.500000,-1.000000"), 0) << tarde;
  }
}

TEST(ClienteRed, DroppedConnectionIsReopenedOnce) {
  Guion g;
  g.cerrar_tras = 1;  // the server drops every connection after one answer
  Servidor s(g);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(std::string(kalovet_rebre()), RESPUESTA) << i;
    EXPECT_EQ(kalovet_enviar("1111111111111111,0.000000,0.000000"), 0) << i;
  }
  EXPECT_EQ(g.mensajes.load(), 10);
  EXPECT_EQ(g.conexiones.load(), 10);
}

// Waits (at most 2 s) until the stand-in has seen every connection it
// accepted closed and nothing has changed for 200 ms.
void esperar_calma(Guion& g) {
  const auto fin = Reloj::now() + std::chrono::seconds(2);
  auto estable_desde = Reloj::now();
  int antes = -1;
  while (Reloj::now() < fin) {
    const int ahora = g.conexiones.load() * 1000 + g.cerradas.load();
    if (ahora != antes) {
      antes = ahora;
      estable_desde = Reloj::now();
    } else if (g.cerradas.load() == g.conexiones.load() &&
               Reloj::now() - estable_desde > std::chrono::milliseconds(200)) {
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// A call that times out has used one connection and sent its message once on
// it; it neither reconnects nor repeats the message, and closes the connection.
TEST(ClienteRed, SilentServerBoundsEveryCall) {
  Guion g;
  g.mudo = true;
  Servidor s(g);
  const std::string escritura = "0000000000000001,0.000000,0.000000";
  auto t0 = Reloj::now();
  EXPECT_EQ(kalovet_enviar(escritura.c_str()), KALOVET_ERR_ESPERA);
  EXPECT_LT(segundos_desde(t0), KALOVET_ESPERA_MS / 1000.0 + 0.5);
  esperar_calma(g);
  EXPECT_EQ(g.conexiones.load(), 1);
  EXPECT_EQ(g.cerradas.load(), 1);
  EXPECT_EQ(g.sin_respuesta(), escritura);
  t0 = Reloj::now();
  EXPECT_STREQ(kalovet_rebre(), "");
  EXPECT_LT(segundos_desde(t0), KALOVET_ESPERA_MS / 1000.0 + 0.5);
  esperar_calma(g);
  EXPECT_EQ(g.conexiones.load(), 2);
  EXPECT_EQ(g.cerradas.load(), 2);
  EXPECT_EQ(g.sin_respuesta(), escritura + "lectura");
  // Once the server answers again, the answers are in step.
  g.mudo = false;
  EXPECT_EQ(std::string(kalovet_rebre()), RESPUESTA);
  EXPECT_EQ(kalovet_enviar("0000000000000001,0.000000,0.000000"), 0);
}

TEST(ClienteRed, NoServerAtAll) {
  ::setenv("KALOVET_HOST", "127.0.0.1:1", 1);  // nothing listens on port 1
  kalovet_desconectar();
  const auto t0 = Reloj::now();
  EXPECT_EQ(kalovet_usar(), KALOVET_ERR_CONEXION);
  EXPECT_EQ(kalovet_enviar("0000000000000001,0.000000,0.000000"), KALOVET_ERR_CONEXION);
  EXPECT_STREQ(kalovet_rebre(), "");
  EXPECT_EQ(kalovet_desconectar(), 0);
  EXPECT_LT(segundos_desde(t0), 1.0);
  ::setenv("KALOVET_HOST", "no-such-host.invalid:1024", 1);
  EXPECT_EQ(kalovet_usar(), KALOVET_ERR_CONEXION);
  ::unsetenv("KALOVET_HOST");
}

}  // namespace
