// A plain libmodbus TCP server on a thread of its own, the reference that the
// benchmarks set kalovet's servers beside: 16 discrete inputs, 16 coils, 2
// holding registers and 16 input registers, all zero, on a free port of
// 127.0.0.1, serving every client with select().
#pragma once

#include <modbus/modbus.h>
#include <pthread.h>
#include <sys/select.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "soporte/red_prueba.h"

namespace soporte {

class ModbusPlano {
 public:
  ModbusPlano() {
    puerto_ = red_prueba::puerto_libre();
    ctx_ = modbus_new_tcp("127.0.0.1", puerto_);
    mapa_ = modbus_mapping_new(16, 16, 2, 16);
    escucha_ = modbus_tcp_listen(ctx_, 64);
    if (escucha_ < 0) {
      std::fprintf(stderr, "plain Modbus server: modbus_tcp_listen: %s\n", modbus_strerror(errno));
      std::exit(1);
    }
    hilo_ = std::thread([this] { servir(); });
  }
  ~ModbusPlano() {
    fin_ = true;
    hilo_.join();
    ::close(escucha_);
    modbus_mapping_free(mapa_);
    modbus_free(ctx_);
  }
  ModbusPlano(const ModbusPlano&) = delete;
  ModbusPlano& operator=(const ModbusPlano&) = delete;

  int puerto() const { return puerto_; }
  // Processor time of the server's thread so far, in seconds.
  double cpu() {
    clockid_t reloj;
    timespec t{};
    if (pthread_getcpuclockid(hilo_.native_handle(), &reloj) == 0) clock_gettime(reloj, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
  }

 private:
  void servir() {
    fd_set todos;
    FD_ZERO(&todos);
    FD_SET(escucha_, &todos);
    int maximo = escucha_;
    uint8_t pedido[MODBUS_TCP_MAX_ADU_LENGTH];
    while (!fin_) {
      fd_set listos = todos;
      timeval t{0, 100000};
      if (::select(maximo + 1, &listos, nullptr, nullptr, &t) <= 0) continue;
      for (int fd = 0; fd <= maximo; ++fd) {
        if (!FD_ISSET(fd, &listos)) continue;
        if (fd == escucha_) {
          const int c = ::accept(escucha_, nullptr, nullptr);
          if (c >= 0) {
            FD_SET(c, &todos);
            maximo = std::max(maximo, c);
          }
          continue;
        }
        modbus_set_socket(ctx_, fd);
        const int r = modbus_receive(ctx_, pedido);
        if (r > 0) {
          modbus_reply(ctx_, pedido, r, mapa_);
        } else if (r == -1) {
          ::close(fd);
          FD_CLR(fd, &todos);
        }
      }
    }
  }
  int puerto_;
  modbus_t* ctx_;
  modbus_mapping_t* mapa_;
  int escucha_;
  std::atomic<bool> fin_{false};
  std::thread hilo_;
};

}  // namespace soporte
