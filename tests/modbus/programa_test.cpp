// The real program kalovet with its Modbus server, reached by libmodbus's
// client: off by default, on with "/Modbus" (port 1502) or "/Modbus:PORT",
// a bad port reported in a box while the program goes on, "/regserver" still
// registering and ending at once; and, with the tank plant inside the
// simulator, a Modbus client that runs the pump and sees the level rise.
#include "soporte/red_prueba.h"

#include <gtest/gtest.h>

#include <modbus/modbus.h>

#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace red_prueba;

constexpr int PUERTO = 1502;  // "/Modbus" without a port

// kalovet started as a child process with the given parameters; its standard
// error goes to a file. Message boxes are answered OK.
class Simulador {
 public:
  explicit Simulador(std::vector<std::string> parametros) {
    static int veces = 0;
    errores_ =
        ::testing::TempDir() + "kalovet_modbus_" + std::to_string(::getpid()) + "_" + std::to_string(++veces) + ".txt";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      ::setenv("KALOVET_RESPUESTAS", "OK,OK,OK,OK,OK", 1);
      const int fd = ::open(errores_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(fd, 2);
      std::vector<char*> argv = {const_cast<char*>(KALOVET_PROGRAMA)};
      for (auto& p : parametros) argv.push_back(p.data());
      argv.push_back(nullptr);
      ::execv(KALOVET_PROGRAMA, argv.data());
      ::_exit(127);
    }
  }
  ~Simulador() {
    parar();
    ::unlink(errores_.c_str());
  }

  // Waits until the program answers a state reply on port 1024 (160 characters
  // with every input at 0 V; longer when a plant has moved them).
  bool en_marcha() {
    return esperar_que(
        [this] {
          Cliente c;
          return vivo() && c.conectar(1024) && c.lectura().size() >= 160;
        },
        15000);
  }
  bool vivo() { return pid_ > 0 && ::waitpid(pid_, &estado_, WNOHANG) == 0; }
  // The exit status once the program has ended by itself within ms.
  std::optional<int> fin(int ms) {
    if (!esperar_que([&] { return ::waitpid(pid_, &estado_, WNOHANG) == pid_; }, ms)) return std::nullopt;
    pid_ = -1;
    return WIFEXITED(estado_) ? WEXITSTATUS(estado_) : -1;
  }
  void parar() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  std::string errores() const {
    std::ifstream f(errores_);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

 private:
  pid_t pid_ = -1;
  int estado_ = 0;
  std::string errores_;
};

class ClienteModbus {
 public:
  explicit ClienteModbus(int puerto) : ctx_(modbus_new_tcp("127.0.0.1", puerto)) {
    modbus_set_response_timeout(ctx_, 5, 0);
  }
  ~ClienteModbus() {
    modbus_close(ctx_);
    modbus_free(ctx_);
  }
  modbus_t* ctx() { return ctx_; }
  bool conectar() { return modbus_connect(ctx_) == 0; }
  // Input register n in millivolts; nothing on failure.
  std::optional<int16_t> registro_entrada(int n) {
    uint16_t r;
    if (modbus_read_input_registers(ctx_, n, 1, &r) != 1) return std::nullopt;
    return static_cast<int16_t>(r);
  }

 private:
  modbus_t* ctx_;
};

bool acepta(int puerto) {
  Cliente c;
  return c.conectar(static_cast<uint16_t>(puerto));
}

class Programa : public ::testing::Test {
 protected:
  void SetUp() override {
    puerto() = 1024;
    ASSERT_TRUE(esperar_que([] { return !acepta(1024); }, 5000)) << "another program holds port 1024";
  }
};

TEST_F(Programa, OffByDefaultOnWithTheSwitch) {
  ASSERT_FALSE(acepta(PUERTO)) << "another program holds port " << PUERTO;
  {
    Simulador k({});
    ASSERT_TRUE(k.en_marcha()) << k.errores();
    EXPECT_FALSE(acepta(PUERTO)) << "no Modbus server without the switch";
  }
  Simulador k({"/Modbus"});
  ASSERT_TRUE(k.en_marcha()) << k.errores();
  ClienteModbus m(PUERTO);
  ASSERT_TRUE(m.conectar());
  uint8_t DI[16];
  EXPECT_EQ(modbus_read_input_bits(m.ctx(), 0, 16, DI), 16);
  EXPECT_EQ(modbus_write_bit(m.ctx(), 15, 1), 1);
  EXPECT_EQ(modbus_write_register(m.ctx(), 1, static_cast<uint16_t>(-1234)), 1);
  uint8_t DO[16];
  uint16_t DA[2];
  ASSERT_EQ(modbus_read_bits(m.ctx(), 0, 16, DO), 16);
  ASSERT_EQ(modbus_read_registers(m.ctx(), 0, 2, DA), 2);
  EXPECT_EQ(DO[15], 1);
  EXPECT_EQ(DO[14], 0);
  EXPECT_EQ(DA[0], 0);
  EXPECT_EQ(static_cast<int16_t>(DA[1]), -1234);
  // The text protocol goes on beside it.
  Cliente c;
  ASSERT_TRUE(c.conectar());
  EXPECT_EQ(c.lectura(), respuesta_inicial());
  EXPECT_EQ(c.pedir("0000000000000001,2.5,-1", 2), "OK");
  ASSERT_EQ(modbus_read_bits(m.ctx(), 0, 16, DO), 16);
  ASSERT_EQ(modbus_read_registers(m.ctx(), 0, 2, DA), 2);
  EXPECT_EQ(DO[0], 1);
  EXPECT_EQ(DO[15], 0);
  EXPECT_EQ(DA[0], 2500);
  EXPECT_EQ(static_cast<int16_t>(DA[1]), -1000);
  EXPECT_EQ(k.errores().find("[caja]"), std::string::npos) << k.errores();
}

TEST_F(Programa, PortOfTheSwitchAndABadOne) {
  const int p = puerto_libre();
  {
    Simulador k({"/automation", "/modbus:" + std::to_string(p)});
    ASSERT_TRUE(k.en_marcha()) << k.errores();
    ClienteModbus m(p);
    ASSERT_TRUE(m.conectar());
    EXPECT_EQ(m.registro_entrada(15), 0);
  }
  Simulador k({"/Modbus:15o2"});
  ASSERT_TRUE(k.en_marcha()) << k.errores();
  const std::string e = k.errores();
  EXPECT_NE(e.find("[caja] kalovet | \"/Modbus:15o2\": el puerto Modbus debe ser"), std::string::npos) << e;
  EXPECT_FALSE(acepta(PUERTO));
}

// The switch changes nothing of "/regserver": it registers and ends at once.
TEST_F(Programa, RegserverEndsBeforeAnyServer) {
  const int p = puerto_libre();
  Simulador k({"/Modbus:" + std::to_string(p), "/regserver"});
  EXPECT_EQ(k.fin(10000), 0) << k.errores();
  EXPECT_FALSE(acepta(p));
}

// The tank plant inside the simulator: the pump is digital output 1, the
// level sensor analog input 1 (-5 V empty, +5 V full). A Modbus client
// switches the pump's coil on and sees the level register rise, then off and
// sees it stop.
TEST(Planta, PumpCoilRaisesTheLevelRegister) {
  puerto() = 1024;
  ASSERT_TRUE(esperar_que([] { return !acepta(1024); }, 5000)) << "another program holds port 1024";
  const int p = puerto_libre();
  Simulador k({"/Planta:deposito", "/Modbus:" + std::to_string(p)});
  ASSERT_TRUE(k.en_marcha()) << k.errores();
  ClienteModbus m(p);
  ASSERT_TRUE(m.conectar());
  const auto antes = m.registro_entrada(1);
  ASSERT_TRUE(antes);
  ASSERT_EQ(modbus_write_bit(m.ctx(), 1, 1), 1);
  // The pump fills 200 level units a second: 250 mV a second on the sensor.
  std::optional<int16_t> ahora;
  EXPECT_TRUE(esperar_que(
      [&] {
        ahora = m.registro_entrada(1);
        return ahora && *ahora >= *antes + 500;
      },
      15000))
      << "level register " << *antes << " mV before, " << (ahora ? std::to_string(*ahora) : "no reply") << " now";
  ASSERT_EQ(modbus_write_bit(m.ctx(), 1, 0), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto parado = m.registro_entrada(1);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const auto luego = m.registro_entrada(1);
  ASSERT_TRUE(parado && luego);
  EXPECT_LE(*luego, *parado + 1) << "the pump is off: the level no longer rises";
  EXPECT_TRUE(k.vivo());
}

}  // namespace
