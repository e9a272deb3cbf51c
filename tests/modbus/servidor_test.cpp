// The Modbus server in process with the real panel and communications window
// (offscreen), reached by libmodbus's own client from worker threads while
// the test's main thread turns the event loop, as kalovet's does: the map
// against the state reply of the TCP server, writes seen on the panel,
// exceptions on the wire, a hundred clients at once, malformed frames that
// close only their own connection, a client that never reads its replies,
// the menu item, the status count and a port that cannot be opened.
#include "simulador/modbus_control.h"
#include "simulador/modbus_peticiones.h"
#include "simulador/modbus_servidor.h"
#include "soporte/ventana_prueba.h"

#include <gtest/gtest.h>

#include <QSignalBlocker>
#include <QTest>

#include <modbus/modbus.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace red_prueba;
using namespace ventana_prueba;
using ventanas::Caja;
using ventanas::Respuesta;

std::vector<Caja> cajas;
uint16_t puerto_modbus = 0;

// Runs f on a worker thread while the event loop turns here. Every libmodbus
// call is bounded by its own timeouts, so f always returns.
template <class F>
auto en_hilo(F f) -> decltype(f()) {
  auto futuro = std::async(std::launch::async, std::move(f));
  esperar_que([&] { return futuro.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000);
  return futuro.get();
}

// libmodbus's TCP client.
class ClienteModbus {
 public:
  explicit ClienteModbus(uint16_t puerto = puerto_modbus) : ctx_(modbus_new_tcp("127.0.0.1", puerto)) {
    modbus_set_response_timeout(ctx_, 10, 0);
  }
  ~ClienteModbus() {
    modbus_close(ctx_);
    modbus_free(ctx_);
  }
  ClienteModbus(const ClienteModbus&) = delete;
  ClienteModbus& operator=(const ClienteModbus&) = delete;
  modbus_t* ctx() { return ctx_; }
  bool conectar() { return modbus_connect(ctx_) == 0; }

 private:
  modbus_t* ctx_;
};

// The exception code of a raw request's reply; -1 for no reply, 0 for a
// reply that is no exception.
int excepcion_de(modbus_t* m, std::vector<uint8_t> pdu) {
  std::vector<uint8_t> pedido = {1};  // unit 1, then the PDU
  pedido.insert(pedido.end(), pdu.begin(), pdu.end());
  if (modbus_send_raw_request(m, pedido.data(), static_cast<int>(pedido.size())) < 0) return -1;
  uint8_t r[MODBUS_TCP_MAX_ADU_LENGTH];
  const int n = modbus_receive_confirmation(m, r);
  if (n < 9) return -1;
  return r[7] == (pdu[0] | 0x80) ? r[8] : 0;
}

std::vector<uint8_t> leer_entradas(modbus_t* m) {
  std::vector<uint8_t> b(16, 9);
  if (modbus_read_input_bits(m, 0, 16, b.data()) != 16) b.clear();
  return b;
}

std::vector<int16_t> leer_registros_entrada(modbus_t* m) {
  std::vector<uint16_t> r(16);
  if (modbus_read_input_registers(m, 0, 16, r.data()) != 16) return {};
  return std::vector<int16_t>(r.begin(), r.end());
}

std::string DA_texto(int n) { return (n == 0 ? fprin->lada0 : fprin->lada1)->text().toStdString(); }

class Servidor : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    arrancar([](const Caja& c) {
      cajas.push_back(c);
      return Respuesta::OK;
    });
    arrancar_modbus({});
  }

  // Each test starts from the state after start-up: signals, scroll bars,
  // a freshly listening TCP server, the Modbus server on a free port.
  void SetUp() override {
    senales_iniciales();
    for (QScrollBar* b : fprin->bad) {
      QSignalBlocker quieto(b);
      b->setValue(5000);
    }
    ChatForm->escuchar();
    puerto_modbus = puerto_libre();
    ASSERT_TRUE(encender_modbus(puerto_modbus));
    cajas.clear();
  }
  void TearDown() override { apagar_modbus(); }

  static bool clientes_son(int n) {
    return esperar_que([n] { return servidor_modbus()->clientes() == n; }, 5000) &&
           ChatForm->estado_modbus() == texto_clientes_modbus(n);
  }
};

// Inputs set on the panel; the TCP server's state reply and the Modbus
// discrete inputs and input registers tell the same.
TEST_F(Servidor, MapReadsWhatTheStateReplySays) {
  for (int n : {0, 3, 4, 10, 15}) QTest::mousePress(fprin->li[n], Qt::LeftButton);
  const int posiciones[16] = {0, 9999, 5000, 1234, 8765, 4999, 1, 9998, 2500, 7500, 3333, 6666, 100, 9000, 4321, 5555};
  for (int n = 0; n < 16; ++n) {
    fprin->bad[n]->setValue(posiciones[n] == 0 ? 1 : 0);  // so that every bar changes
    fprin->bad[n]->setValue(posiciones[n]);
  }

  Cliente tcp;
  ASSERT_TRUE(tcp.conectar());
  const std::string respuesta = tcp.lectura();
  ASSERT_EQ(respuesta.size(), 168u) << respuesta;  // 8 negative values of 9 characters, 8 of 8

  struct Lectura {
    std::vector<uint8_t> DI;
    std::vector<int16_t> AD;
  };
  const Lectura l = en_hilo([] {
    ClienteModbus c;
    Lectura l;
    if (!c.conectar()) return l;
    l.DI = leer_entradas(c.ctx());
    l.AD = leer_registros_entrada(c.ctx());
    return l;
  });
  ASSERT_EQ(l.DI.size(), 16u);
  ASSERT_EQ(l.AD.size(), 16u);
  for (int n = 0; n < 16; ++n) EXPECT_EQ(l.DI[n] ? '1' : '0', respuesta[n]) << "discrete input " << n;
  const char* p = respuesta.c_str() + 16;
  for (int n = 0; n < 16; ++n) {
    ASSERT_EQ(*p, ',');
    char* fin = nullptr;
    const double v = std::strtod(p + 1, &fin);
    p = fin;
    EXPECT_EQ(l.AD[n], std::lround(v * 1000)) << "input register " << n << ": " << v << " V";
  }
  EXPECT_EQ(l.AD[2], 1) << "0.0005 V is the nearest millivolt 1";
  EXPECT_EQ(l.AD[5], -1);
}

// Coils light the output lamps and leave the gauges; holding registers move
// the gauges and leave the lamps; a write message over TCP and Modbus reads
// agree.
TEST_F(Servidor, WritesShowOnThePanel) {
  Cliente tcp;
  ASSERT_TRUE(tcp.conectar());
  ASSERT_EQ(tcp.pedir("0000000000000101,1.25,-2", 2), "OK");
  ASSERT_EQ(DA_texto(0), "DA1 =  1.250v");

  struct Resultado {
    std::vector<uint8_t> bobinas;
    std::vector<uint16_t> registros;
    int escrito_bobina = -1, escrito_bobinas = -1;
  };
  const Resultado r = en_hilo([] {
    ClienteModbus c;
    Resultado r;
    if (!c.conectar()) return r;
    r.bobinas.resize(16);
    r.registros.resize(2);
    if (modbus_read_bits(c.ctx(), 0, 16, r.bobinas.data()) != 16) r.bobinas.clear();
    if (modbus_read_registers(c.ctx(), 0, 2, r.registros.data()) != 2) r.registros.clear();
    r.escrito_bobina = modbus_write_bit(c.ctx(), 3, 1);
    return r;
  });
  EXPECT_EQ(r.bobinas, (std::vector<uint8_t>{1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(r.registros, (std::vector<uint16_t>{1250, static_cast<uint16_t>(-2000)}));
  EXPECT_EQ(r.escrito_bobina, 1);
  EXPECT_EQ(DO_del_panel(), "0000000000001101");
  EXPECT_EQ(fprin->lao[3]->text(), "1");
  EXPECT_EQ(DA_texto(0), "DA1 =  1.250v") << "a coil leaves the analog outputs";
  EXPECT_EQ(DA_texto(1), "DA2 = -2.000v");
  EXPECT_EQ(medidor_DA1->valor_actual(), 1.25);

  const int escrito = en_hilo([] {
    ClienteModbus c;
    if (!c.conectar()) return -1;
    const uint8_t bits[16] = {0, 1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1};
    return modbus_write_bits(c.ctx(), 0, 16, bits);
  });
  EXPECT_EQ(escrito, 16);
  EXPECT_EQ(DO_del_panel(), "1000001100000010");

  const int registros = en_hilo([] {
    ClienteModbus c;
    if (!c.conectar()) return -1;
    if (modbus_write_register(c.ctx(), 0, static_cast<uint16_t>(-2500)) != 1) return -2;
    const uint16_t dos[2] = {4321, static_cast<uint16_t>(-32768)};
    return modbus_write_registers(c.ctx(), 1, 1, dos) == 1 ? 1 : -3;
  });
  EXPECT_EQ(registros, 1);
  EXPECT_EQ(DA_texto(0), "DA1 = -2.500v");
  EXPECT_EQ(DA_texto(1), "DA2 =  4.321v");
  EXPECT_EQ(leer_DA(0), -2.5);
  EXPECT_EQ(leer_DA(1), 4.321);
  EXPECT_EQ(medidor_DA1->valor_actual(), -2.5);
  EXPECT_EQ(medidor_DA2->valor_actual(), 4.321);
  EXPECT_EQ(DO_del_panel(), "1000001100000010") << "registers leave the digital outputs";
  EXPECT_EQ(tcp.lectura(), respuesta_inicial()) << "outputs are not inputs";
}

// Exceptions come back on the wire and the connection goes on.
TEST_F(Servidor, ExceptionsOnTheWire) {
  struct Resultado {
    int errno_fuera_DI = 0, errno_fuera_HR = 0, errno_bobina = 0;
    int funcion_7 = -9, funcion_43 = -9, cantidad_0 = -9;
    std::vector<uint8_t> despues;
  };
  const Resultado r = en_hilo([] {
    ClienteModbus c;
    Resultado r;
    if (!c.conectar()) return r;
    uint8_t b[32];
    uint16_t reg[4];
    if (modbus_read_input_bits(c.ctx(), 8, 9, b) == -1) r.errno_fuera_DI = errno;
    if (modbus_read_registers(c.ctx(), 1, 2, reg) == -1) r.errno_fuera_HR = errno;
    if (modbus_write_bit(c.ctx(), 16, 1) == -1) r.errno_bobina = errno;
    r.funcion_7 = excepcion_de(c.ctx(), {7});
    r.funcion_43 = excepcion_de(c.ctx(), {43, 14, 1, 0});
    r.cantidad_0 = excepcion_de(c.ctx(), {4, 0, 0, 0, 0});
    r.despues = leer_entradas(c.ctx());
    return r;
  });
  EXPECT_EQ(r.errno_fuera_DI, EMBXILADD);
  EXPECT_EQ(r.errno_fuera_HR, EMBXILADD);
  EXPECT_EQ(r.errno_bobina, EMBXILADD);
  EXPECT_EQ(r.funcion_7, MODBUS_EXCEPTION_ILLEGAL_FUNCTION);
  EXPECT_EQ(r.funcion_43, MODBUS_EXCEPTION_ILLEGAL_FUNCTION);
  EXPECT_EQ(r.cantidad_0, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE);
  EXPECT_EQ(r.despues, std::vector<uint8_t>(16, 0)) << "the connection still answers";
  EXPECT_EQ(DO_del_panel(), "0000000000000000");
}

// A hundred clients connected at once, each on a thread of its own, all
// reading and writing; the status line counts them.
TEST_F(Servidor, HundredClientsAtOnce) {
  constexpr int N = 100;
  for (int n : {1, 6}) QTest::mousePress(fprin->li[n], Qt::LeftButton);
  fprin->bad[7]->setValue(0);
  std::vector<std::unique_ptr<ClienteModbus>> clientes;
  for (int i = 0; i < N; ++i) clientes.push_back(std::make_unique<ClienteModbus>());
  std::atomic<int> conectados{0};
  std::atomic<bool> seguir{false};
  auto todos = std::async(std::launch::async, [&] {
    std::vector<std::thread> hilos;
    std::atomic<int> bien{0};
    for (int i = 0; i < N; ++i)
      hilos.emplace_back([&, i] {
        modbus_t* m = clientes[i]->ctx();
        if (!clientes[i]->conectar()) return;
        conectados++;
        while (!seguir) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (int k = 0; k < 20; ++k) {
          const auto DI = leer_entradas(m);
          const auto AD = leer_registros_entrada(m);
          // Client i writes coil i % 16; every coil ends on.
          if (DI.size() != 16 || DI[1] != 1 || DI[6] != 1 || DI[0] != 0 || AD.size() != 16 || AD[7] != -5000 ||
              modbus_write_bit(m, i % 16, 1) != 1)
            return;
        }
        bien++;
      });
    for (auto& h : hilos) h.join();
    return bien.load();
  });
  EXPECT_TRUE(esperar_que([&] { return conectados == N; }, 30000)) << conectados;
  EXPECT_TRUE(clientes_son(N)) << ChatForm->estado_modbus().toStdString();
  seguir = true;
  EXPECT_TRUE(esperar_que([&] { return todos.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000));
  EXPECT_EQ(todos.get(), N);
  EXPECT_EQ(DO_del_panel(), "1111111111111111");
  clientes.clear();
  EXPECT_TRUE(clientes_son(0)) << ChatForm->estado_modbus().toStdString();
}

// A frame the server cannot take closes its own connection; the clients
// beside it, Modbus and TCP, go on. A frame may come in pieces, and several
// may come in one piece.
TEST_F(Servidor, MalformedFrameClosesOnlyItsConnection) {
  auto con = [](std::vector<uint8_t> pdu, uint16_t protocolo = 0, int largo = -1) {
    std::string t = {0x00, 0x07, static_cast<char>(protocolo >> 8), static_cast<char>(protocolo & 0xFF)};
    const int l = largo >= 0 ? largo : static_cast<int>(pdu.size() + 1);
    t += static_cast<char>(l >> 8);
    t += static_cast<char>(l & 0xFF);
    t += '\x01';
    t.append(pdu.begin(), pdu.end());
    return t;
  };
  const std::string malas[] = {
      con({4, 0, 0, 0, 16}, 1),        // protocol identifier 1
      con({4, 0, 0, 0, 16}, 0, 0),     // length 0
      con({4, 0, 0, 0, 16}, 0, 255),   // length 255
      con({4, 0, 0, 0, 16, 0}),        // a read with a byte too many
      con({16, 0, 0, 0, 1, 4, 0, 1}),  // byte count past the frame
      std::string("lectura"),          // the TCP server's message on the wrong port
      std::string("GET / HTTP/1.0\r\n\r\n"),
  };

  ClienteModbus bueno;
  ASSERT_TRUE(en_hilo([&] { return bueno.conectar(); }));
  Cliente tcp;
  ASSERT_TRUE(tcp.conectar());
  for (const std::string& m : malas) {
    Cliente malo;
    ASSERT_TRUE(malo.conectar(puerto_modbus));
    ASSERT_TRUE(clientes_son(2));
    ASSERT_TRUE(malo.enviar(m));
    EXPECT_TRUE(malo.cerrado_por_el_otro(5000)) << m.size();
    EXPECT_TRUE(clientes_son(1)) << ChatForm->estado_modbus().toStdString();
    EXPECT_EQ(en_hilo([&] { return leer_entradas(bueno.ctx()); }), std::vector<uint8_t>(16, 0)) << m.size();
    EXPECT_EQ(tcp.lectura(), respuesta_inicial());
  }

  // A read in single bytes, then three requests in one piece.
  const std::string lectura = con({2, 0, 0, 0, 16});
  Cliente lento;
  ASSERT_TRUE(lento.conectar(puerto_modbus));
  for (char c : lectura) {
    ASSERT_TRUE(lento.enviar(std::string(1, c)));
    esperar_que([] { return false; }, 20);
  }
  const std::string respuesta = std::string("\x00\x07\x00\x00\x00\x05\x01\x02\x02\x00\x00", 11);
  EXPECT_EQ(lento.recibir(11), respuesta);
  ASSERT_TRUE(lento.enviar(lectura + con({5, 0, 2, 0xFF, 0}) + lectura));
  EXPECT_EQ(lento.recibir(34), respuesta + con({5, 0, 2, 0xFF, 0}) + respuesta);
  EXPECT_EQ(DO_del_panel(), "0000000000000100");
  EXPECT_TRUE(cajas.empty()) << cajas.front().texto;
}

// A client that sends requests without reading its replies: the server stops
// reading it once its replies pile up, so the client's sending stalls instead
// of the server's memory growing; the panel and the other clients go on; when
// the client reads at last, every request has its reply, in order.
TEST_F(Servidor, ClientThatDoesNotReadIsHeldBack) {
  // Small buffers of its own, so that the kernel holds little on its side.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  const int pequeno = 4096;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &pequeno, sizeof pequeno);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &pequeno, sizeof pequeno);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(puerto_modbus);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  struct Cierre {
    int fd;
    ~Cierre() { ::close(fd); }
  } cierre{fd};
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

  // Reads of the 16 input registers, transaction ids 0, 1, 2, ... sent until
  // nothing more is taken for a second (or far more than any buffer holds).
  constexpr std::size_t TOPE = 16u << 20;
  auto pedido = [](std::size_t k) {
    return std::string{static_cast<char>(k >> 8 & 0xFF), static_cast<char>(k & 0xFF), 0, 0, 0, 6, 1, 4, 0, 0, 0, 16};
  };
  std::string lote;
  std::size_t enviados = 0, pendiente = 0;  // whole requests taken; bytes of `lote` taken
  auto ultimo = Reloj::now();
  while (enviados * 12 < TOPE && Reloj::now() - ultimo < std::chrono::seconds(1)) {
    if (pendiente == lote.size()) {
      lote.clear();
      pendiente = 0;
      for (std::size_t k = 0; k < 1024; ++k) lote += pedido(enviados + k);
    }
    const ssize_t r = ::send(fd, lote.data() + pendiente, lote.size() - pendiente, MSG_NOSIGNAL);
    if (r > 0) {
      pendiente += static_cast<std::size_t>(r);
      if (pendiente == lote.size()) enviados += 1024;
      ultimo = Reloj::now();
    } else {
      ASSERT_TRUE(r < 0 && (errno == EAGAIN || errno == EINTR)) << std::strerror(errno);
      un_paso();
    }
  }
  enviados += pendiente / 12;
  const std::size_t resto = pendiente % 12;  // a request cut in two: finish it
  if (resto) enviados += 1;
  ASSERT_LT(enviados * 12, TOPE / 4) << "the server kept reading a client that does not read";

  // Meanwhile the panel's loop turns and another client is answered.
  EXPECT_EQ(en_hilo([] {
              ClienteModbus c;
              return c.conectar() ? leer_entradas(c.ctx()) : std::vector<uint8_t>{};
            }),
            std::vector<uint8_t>(16, 0));

  // Now it reads: one reply of 41 bytes for each request, in order.
  std::string faltan = resto ? lote.substr(pendiente, 12 - resto) : std::string();
  std::string respuestas;
  char buf[65536];
  const auto fin = Reloj::now() + std::chrono::seconds(30);
  while (respuestas.size() < enviados * 41 && Reloj::now() < fin) {
    if (!faltan.empty()) {
      const ssize_t w = ::send(fd, faltan.data(), faltan.size(), MSG_NOSIGNAL);
      if (w > 0) faltan.erase(0, static_cast<std::size_t>(w));
    }
    const ssize_t r = ::recv(fd, buf, sizeof buf, 0);
    if (r > 0)
      respuestas.append(buf, static_cast<std::size_t>(r));
    else if (r == 0 || (errno != EAGAIN && errno != EINTR))
      break;
    else
      un_paso();
  }
  ASSERT_EQ(respuestas.size(), enviados * 41) << enviados << " requests";
  std::size_t en_orden = 0;
  for (std::size_t k = 0; k < enviados; ++k) {
    const char* p = respuestas.data() + k * 41;
    if (static_cast<uint8_t>(p[0]) == (k >> 8 & 0xFF) && static_cast<uint8_t>(p[1]) == (k & 0xFF) && p[7] == 4 &&
        p[8] == 32)
      ++en_orden;
  }
  EXPECT_EQ(en_orden, enviados);
  ::shutdown(fd, SHUT_RDWR);
  EXPECT_TRUE(clientes_son(0));
}

// The menu item switches the server; the status line shows its clients
// beside panel 0, whose texts stay the TCP server's.
TEST_F(Servidor, MenuItemAndStatusLine) {
  QAction* item = fprin->ServidorModbus1;
  EXPECT_EQ(item->text(), "Servidor Modbus");
  EXPECT_TRUE(item->isCheckable());
  EXPECT_TRUE(item->isChecked());
  EXPECT_EQ(ChatForm->estado_modbus(), "Modbus: 0 clientes");
  EXPECT_EQ(ChatForm->estado(), "Escoltant...");
  {
    ClienteModbus c;
    ASSERT_TRUE(en_hilo([&] { return c.conectar(); }));
    EXPECT_TRUE(clientes_son(1));
    EXPECT_EQ(ChatForm->estado_modbus(), "Modbus: 1 cliente");
    EXPECT_EQ(ChatForm->estado(), "Escoltant...") << "panel 0 is the TCP server's";
  }
  EXPECT_TRUE(clientes_son(0));

  item->trigger();  // off
  EXPECT_FALSE(item->isChecked());
  EXPECT_FALSE(servidor_modbus()->activo());
  EXPECT_EQ(ChatForm->estado_modbus(), "");
  EXPECT_FALSE(en_hilo([] { return ClienteModbus().conectar(); }));

  item->trigger();  // on again, on the same port
  EXPECT_TRUE(item->isChecked());
  EXPECT_TRUE(servidor_modbus()->activo());
  EXPECT_EQ(ChatForm->estado_modbus(), "Modbus: 0 clientes");
  EXPECT_TRUE(en_hilo([] { return ClienteModbus().conectar(); }));
  EXPECT_TRUE(cajas.empty());

  // Switching off drops the clients.
  ClienteModbus c;
  ASSERT_TRUE(en_hilo([&] { return c.conectar(); }));
  ASSERT_TRUE(clientes_son(1));
  item->trigger();
  EXPECT_EQ(servidor_modbus()->clientes(), 0);
  EXPECT_EQ(en_hilo([&] { return leer_entradas(c.ctx()); }), std::vector<uint8_t>{});
}

// A port that cannot be opened: a message box with the port and the reason,
// the item unchecked, the status line without Modbus; the TCP server goes on.
TEST_F(Servidor, PortTakenLeavesTheServerOff) {
  apagar_modbus();
  uint16_t ocupado = 0;
  const int fd = escucha_local(&ocupado);
  arrancar_modbus({"/Automation", "/Modbus:" + std::to_string(ocupado)});
  ASSERT_EQ(cajas.size(), 1u);
  EXPECT_NE(cajas[0].texto.find("No se puede abrir el servidor Modbus en el puerto " + std::to_string(ocupado)),
            std::string::npos)
      << cajas[0].texto;
  EXPECT_FALSE(fprin->ServidorModbus1->isChecked());
  EXPECT_FALSE(servidor_modbus()->activo());
  EXPECT_EQ(ChatForm->estado_modbus(), "");
  Cliente tcp;
  ASSERT_TRUE(tcp.conectar());
  EXPECT_EQ(tcp.lectura(), respuesta_inicial());
  ::close(fd);

  // The item now opens the port of the command line.
  fprin->ServidorModbus1->trigger();
  EXPECT_TRUE(fprin->ServidorModbus1->isChecked());
  EXPECT_EQ(servidor_modbus()->puerto(), ocupado);

  // A port that is no port: a box, the server stays as it was.
  apagar_modbus();
  cajas.clear();
  arrancar_modbus({"/Modbus:70000"});
  ASSERT_EQ(cajas.size(), 1u);
  EXPECT_NE(cajas[0].texto.find("/Modbus:70000"), std::string::npos) << cajas[0].texto;
  EXPECT_FALSE(servidor_modbus()->activo());
  EXPECT_FALSE(fprin->ServidorModbus1->isChecked());
}

}  // namespace
