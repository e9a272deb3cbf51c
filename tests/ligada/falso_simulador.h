// A stand-in for the simulator kalovet's TCP server, in the test's process:
// it answers "lectura" with a state reply of the inputs the test sets (or that
// a function of time gives) and any other text with "OK", recording each
// message with its time. It can answer late, never answer, or go away and
// come back on the same port. One thread serves every connection; every wait
// is bounded.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FalsoSimulador {
 public:
  using reloj = std::chrono::steady_clock;

  struct Mensaje {
    std::string texto;
    reloj::time_point llegada;
  };

  FalsoSimulador();  // listens on a free port of 127.0.0.1
  ~FalsoSimulador();
  FalsoSimulador(const FalsoSimulador &) = delete;
  FalsoSimulador &operator=(const FalsoSimulador &) = delete;

  uint16_t puerto() const { return puerto_; }

  // Inputs of the state reply: "0"/"1" for each digital input (input 0
  // first), and the analog inputs; or a function of the seconds since the
  // server started for analog input `canal`.
  void fijar_DI(const std::string &dieciseis);
  void fijar_AD(int canal, double voltios);
  void fijar_rampa(int canal, std::function<double(double segundos)> f);

  // Answers each message this much later (other connections are served
  // meanwhile); mudo: never answers.
  void fijar_retardo(std::chrono::milliseconds retardo);
  void fijar_mudo(bool mudo);

  // Closes the listening socket and every connection (a killed simulator),
  // and listens again on the same port.
  void caer();
  bool levantar();

  std::vector<Mensaje> mensajes();        // every message so far
  std::vector<std::string> escrituras();  // the texts other than "lectura"
  size_t lecturas();
  void olvidar();                                           // forget the messages so far
  int maximo_en_vuelo() const { return maximo_en_vuelo_; }  // messages received and not yet answered

 private:
  struct Conexion;
  bool escuchar();
  void bucle();
  std::string estado(double segundos);

  uint16_t puerto_ = 0;
  int escucha_ = -1;
  int despertador_[2] = {-1, -1};
  std::mutex m_;
  std::vector<Conexion *> conexiones_;
  std::vector<Mensaje> mensajes_;
  std::string di_ = std::string(16, '0');
  double ad_[16] = {};
  std::function<double(double)> rampa_[16];
  std::chrono::milliseconds retardo_{0};
  bool mudo_ = false;
  std::atomic<int> maximo_en_vuelo_{0};
  reloj::time_point inicio_ = reloj::now();
  std::atomic<bool> salir_{false};
  std::thread hilo_;
};
