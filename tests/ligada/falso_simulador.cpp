/*
 * A loopback TCP server run by one background thread. The constructor opens a self-pipe and a
 * listening socket and then starts bucle. bucle polls the pipe, the listener and every connection;
 * it accepts new clients, records each received chunk, and queues a reply that falls due retardo_
 * later. Every shared member is guarded by m_. caer and levantar bump generacion and write to the
 * pipe, so the loop wakes and throws away poll results of descriptors closed meanwhile.
 */
#include "ligada/falso_simulador.h"

#include "soporte/respuesta_estado.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <deque>

// Replies are queued in arrival order and sent from the front once due; sin_respuesta counts
// messages taken while mute, which stay in flight for good.
struct FalsoSimulador::Conexion {
  int fd;
  std::deque<std::pair<reloj::time_point, std::string>> respuestas;  // due, text
  size_t sin_respuesta = 0;                                          // messages of a mute server
};

namespace {

// Bumped whenever sockets are closed from outside the server's thread, so
// that the thread never acts on a poll result of a closed descriptor.
std::atomic<uint64_t> generacion{0};

}  // namespace

// If pipe2 fails both ends are -1: wakeups are skipped, poll ignores the negative descriptor, and
// the loop falls back on its 200 ms timeout.
FalsoSimulador::FalsoSimulador() {
  if (pipe2(despertador_, O_CLOEXEC | O_NONBLOCK) != 0) despertador_[0] = despertador_[1] = -1;
  escuchar();
  hilo_ = std::thread([this] { bucle(); });
}

// The thread is stopped and joined before caer closes the sockets, so no poll or recv runs on a
// closed descriptor.
FalsoSimulador::~FalsoSimulador() {
  salir_ = true;
  if (despertador_[1] >= 0) (void)!write(despertador_[1], "x", 1);
  hilo_.join();
  caer();
  for (int fd : despertador_)
    if (fd >= 0) close(fd);
}

// The first call binds port 0 and reads the kernel's choice back into puerto_; later calls from
// levantar bind that same port, which SO_REUSEADDR allows while old connections linger.
bool FalsoSimulador::escuchar() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  int uno = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &uno, sizeof uno);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(puerto_);
  if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(fd, 16) != 0) {
    close(fd);
    return false;
  }
  socklen_t l = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr *>(&a), &l);
  puerto_ = ntohs(a.sin_port);
  escucha_ = fd;
  return true;
}

// The loop polls without holding m_, so it may sleep on descriptors closed here; the generation
// bump makes it discard that round, and the pipe write ends the wait at once.
void FalsoSimulador::caer() {
  std::lock_guard lk(m_);
  ++generacion;
  if (escucha_ >= 0) close(escucha_);
  escucha_ = -1;
  for (Conexion *c : conexiones_) {
    close(c->fd);
    delete c;
  }
  conexiones_.clear();
  if (despertador_[1] >= 0) (void)!write(despertador_[1], "x", 1);
}

// Listens again only when not already listening; the wakeup makes the next poll include the new
// listener without waiting out 200 ms.
bool FalsoSimulador::levantar() {
  std::lock_guard lk(m_);
  ++generacion;
  const bool ok = escucha_ >= 0 || escuchar();
  if (despertador_[1] >= 0) (void)!write(despertador_[1], "x", 1);
  return ok;
}

void FalsoSimulador::fijar_DI(const std::string &dieciseis) {
  std::lock_guard lk(m_);
  di_ = dieciseis;
}

// canal must be 0 to 15; clearing the ramp lets the fixed voltage take effect.
void FalsoSimulador::fijar_AD(int canal, double voltios) {
  std::lock_guard lk(m_);
  ad_[canal] = voltios;
  rampa_[canal] = nullptr;
}

void FalsoSimulador::fijar_rampa(int canal, std::function<double(double)> f) {
  std::lock_guard lk(m_);
  rampa_[canal] = std::move(f);
}

void FalsoSimulador::fijar_retardo(std::chrono::milliseconds retardo) {
  std::lock_guard lk(m_);
  retardo_ = retardo;
}

void FalsoSimulador::fijar_mudo(bool mudo) {
  std::lock_guard lk(m_);
  mudo_ = mudo;
}

std::vector<FalsoSimulador::Mensaje> FalsoSimulador::mensajes() {
  std::lock_guard lk(m_);
  return mensajes_;
}

std::vector<std::string> FalsoSimulador::escrituras() {
  std::lock_guard lk(m_);
  std::vector<std::string> r;
  for (const auto &m : mensajes_)
    if (m.texto != "lectura") r.push_back(m.texto);
  return r;
}

size_t FalsoSimulador::lecturas() {
  std::lock_guard lk(m_);
  return size_t(
      std::count_if(mensajes_.begin(), mensajes_.end(), [](const Mensaje &m) { return m.texto == "lectura"; }));
}

// The in-flight maximum is reset as well, so each test measures its own.
void FalsoSimulador::olvidar() {
  std::lock_guard lk(m_);
  mensajes_.clear();
  maximo_en_vuelo_ = 0;
}

// The state reply as the simulator builds it, of the inputs at this moment.
std::string FalsoSimulador::estado(double segundos) {
  // Runs with m_ held by bucle; a ramp is evaluated at the message's arrival time, so a late reply
  // still reports the inputs as they were on arrival.
  std::array<double, 16> ad{};
  for (int k = 0; k < 16; ++k) ad[k] = rampa_[k] ? rampa_[k](segundos) : ad_[k];
  return soporte::respuesta_estado(di_, ad);
}

void FalsoSimulador::bucle() {
  while (!salir_) {
    std::vector<pollfd> fds;
    uint64_t gen;
    // The cap makes the loop recheck salir_ at least every 200 ms even without a wakeup.
    int espera_ms = 200;
    {
      std::lock_guard lk(m_);
      gen = generacion;
      fds.push_back({despertador_[0], POLLIN, 0});
      if (escucha_ >= 0) fds.push_back({escucha_, POLLIN, 0});
      const auto ahora = reloj::now();
      for (Conexion *c : conexiones_) {
        fds.push_back({c->fd, POLLIN, 0});
        if (!c->respuestas.empty()) {
          const auto falta = std::chrono::duration_cast<std::chrono::milliseconds>(c->respuestas.front().first - ahora);
          // The +1 makes up for duration_cast truncating: a reply due in 39.6 ms gives 39 + 1 =
          // 40, so poll does not wake just before it is due; overdue replies clamp to 0.
          espera_ms = std::clamp(int(falta.count()) + 1, 0, espera_ms);
        }
      }
    }
    poll(fds.data(), fds.size(), espera_ms);
    std::lock_guard lk(m_);
    // Descriptor numbers in fds may have been closed, or reused, since the copy was made.
    if (gen != generacion) continue;  // sockets closed meanwhile
    char basura[64];
    // The pipe is drained so the next poll does not return at once.
    while (read(despertador_[0], basura, sizeof basura) > 0) {
    }
    const auto ahora = reloj::now();
    for (const pollfd &p : fds) {
      if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
      if (p.fd == escucha_) {
        // The listener is non-blocking, so accept4 is repeated until it fails, taking every
        // pending client.
        for (int fd; (fd = accept4(escucha_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;)
          conexiones_.push_back(new Conexion{fd, {}});
        continue;
      }
      auto it = std::find_if(conexiones_.begin(), conexiones_.end(), [&](Conexion *c) { return c->fd == p.fd; });
      if (it == conexiones_.end()) continue;
      Conexion *c = *it;
      char texto[4096];
      const ssize_t n = recv(c->fd, texto, sizeof texto, 0);
      // Zero or less means the peer closed or failed; the connection is dropped and its unsent
      // replies with it.
      if (n <= 0) {
        close(c->fd);
        delete c;
        conexiones_.erase(it);
        continue;
      }
      // One received chunk is one message, as the simulator takes it.
      const std::string mensaje(texto, size_t(n));
      mensajes_.push_back({mensaje, ahora});
      if (mudo_) {
        ++c->sin_respuesta;
      } else {
        const double s = std::chrono::duration<double>(ahora - inicio_).count();
        c->respuestas.emplace_back(ahora + retardo_, mensaje == "lectura" ? estado(s) : "OK");
      }
    }
    // Received and not answered yet, before the answers due now go out.
    int en_vuelo = 0;
    // Counted before the due replies go out, so even a reply sent with no delay counts: one
    // "lectura" at retardo 0 gives 1.
    for (Conexion *c : conexiones_) en_vuelo += int(c->respuestas.size() + c->sin_respuesta);
    // Only this thread stores the maximum, so loading and storing separately loses no update.
    maximo_en_vuelo_ = std::max(maximo_en_vuelo_.load(), en_vuelo);
    for (Conexion *c : conexiones_) {
      while (!c->respuestas.empty() && c->respuestas.front().first <= reloj::now()) {
        const std::string &r = c->respuestas.front().second;
        (void)!send(c->fd, r.data(), r.size(), MSG_NOSIGNAL);
        c->respuestas.pop_front();
      }
    }
  }
}
