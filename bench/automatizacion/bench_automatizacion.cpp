// The automation object's calls through the session bus against the bare
// bus round trip to the same running kalovet (Peer.Ping, the reference), a
// round trip that the bridge answers with no COM work (an error reply), the
// bus daemon's own Ping, Ping to an idle process whose bus connection is
// served by a thread of its own (this program started with --eco), and the
// TCP read request "lectura". This program is the client: it starts a
// private bus daemon, the simulator and the idle peer, then times blocking
// calls. The bus's paths take turns in short slices, so that a change of the
// machine's load falls on all of them alike, and each ratio to Ping is also
// given as the median over the rounds of the ratio within one round, which a
// burst of load in a few rounds does not move; TCP comes last.
//   bench_automatizacion [seconds [kalovet program]]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

const QString NOMBRE = QStringLiteral("kalovet.AutoKalovet");

struct Medida {
  long llamadas = 0;
  double segundos = 0;
  // What the simulator spent meanwhile, all its threads together: time on a
  // processor and the times one of its threads was put on one (a thread
  // woken for a call, or a hop from one thread to another, adds one).
  double cpu_ns = 0;
  double turnos = 0;
  // The same for every process on the way: the simulator, the idle peer,
  // the bus daemon and this client.
  double cpu_ns_todos = 0;
  double turnos_todos = 0;
  double por_segundo() const { return segundos > 0 ? llamadas / segundos : 0; }
  double us() const { return llamadas > 0 ? 1e6 * segundos / llamadas : 0; }
  double cpu_us() const { return llamadas > 0 ? cpu_ns / 1e3 / llamadas : 0; }
  double turnos_por_llamada() const { return llamadas > 0 ? turnos / llamadas : 0; }
  double cpu_us_todos() const { return llamadas > 0 ? cpu_ns_todos / 1e3 / llamadas : 0; }
  double turnos_todos_por_llamada() const { return llamadas > 0 ? turnos_todos / llamadas : 0; }
};

// The scheduler's account of a process, summed over its threads
// (/proc/<pid>/task/<tid>/schedstat: time on a processor in ns, time
// waiting to run, times run). Unlike the wall clock, these hardly depend on
// what else the machine runs.
struct Cuenta {
  double cpu_ns = 0;
  double turnos = 0;
};
Cuenta cuenta_proceso(qint64 pid) {
  Cuenta c;
  if (pid <= 0) return c;
  const QString base = QStringLiteral("/proc/%1/task").arg(pid);
  for (const QString& tid : QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile f(base + "/" + tid + "/schedstat");
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QList<QByteArray> campos = f.readAll().simplified().split(' ');
    if (campos.size() < 3) continue;
    c.cpu_ns += campos[0].toDouble();
    c.turnos += campos[2].toDouble();
  }
  return c;
}
// The simulator; the idle peer and the bus daemon (this client is the third).
qint64 pid_simulador = 0;
qint64 pid_eco = 0;
qint64 pid_daemon = 0;
struct Cuentas {
  Cuenta simulador, todos;
};
Cuentas cuentas() {
  Cuentas c;
  c.simulador = cuenta_proceso(pid_simulador);
  c.todos = c.simulador;
  for (qint64 pid : {pid_eco, pid_daemon, static_cast<qint64>(::getpid())}) {
    const Cuenta o = cuenta_proceso(pid);
    c.todos.cpu_ns += o.cpu_ns;
    c.todos.turnos += o.turnos;
  }
  return c;
}

// One way of reaching the simulator, timed in slices.
struct Via {
  const char* nombre;
  // One blocking exchange; false when it did not come back as expected.
  std::function<bool()> llamar;
  Medida medida;
  // Calls per second in each round's slice: the ratio of two ways in one
  // round compares them under the same load.
  std::vector<double> por_ronda = {};
};

double mediana(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// The median over the rounds of a's rate over b's rate in the same round.
double mediana_cociente(const Via& a, const Via& b) {
  std::vector<double> c;
  for (size_t r = 0; r < a.por_ronda.size() && r < b.por_ronda.size(); ++r)
    if (b.por_ronda[r] > 0) c.push_back(a.por_ronda[r] / b.por_ronda[r]);
  return mediana(c);
}

bool responde(QDBusConnection& bus, const QDBusMessage& m, QDBusMessage::MessageType esperado) {
  QDBusMessage resp = bus.call(m, QDBus::Block, 5000);
  if (resp.type() == esperado) return true;
  std::fprintf(stderr, "bus call %s.%s failed: %s\n", qPrintable(m.interface()), qPrintable(m.member()),
               qPrintable(resp.errorMessage()));
  return false;
}

// A TCP connection to port 1024 that exchanges "lectura" for a state reply.
class ClienteTcp {
 public:
  ClienteTcp() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(1024);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      std::perror("connect 127.0.0.1:1024");
      ::close(fd_);
      fd_ = -1;
      return;
    }
    int uno = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &uno, sizeof uno);
    timeval limite{5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limite, sizeof limite);
  }
  ~ClienteTcp() {
    if (fd_ >= 0) ::close(fd_);
  }
  ClienteTcp(const ClienteTcp&) = delete;
  ClienteTcp& operator=(const ClienteTcp&) = delete;
  bool lectura() {
    if (fd_ < 0 || ::send(fd_, "lectura", 7, MSG_NOSIGNAL) != 7) return false;
    // The state reply is 160 to 176 characters; read until it is whole.
    char buf[512];
    size_t n = 0;
    while (n < 160) {
      ssize_t k = ::recv(fd_, buf + n, sizeof buf - n, 0);
      if (k <= 0) {
        std::fprintf(stderr, "TCP reply lost\n");
        ::close(fd_);
        fd_ = -1;
        return false;
      }
      n += static_cast<size_t>(k);
    }
    return true;
  }

 private:
  int fd_ = -1;
};

// Every way in turn, `rebanada` seconds each, until each has had `segundos`;
// the order turns round every round. False when a way failed.
int rondas_de(double segundos, double rebanada) { return std::max(1, static_cast<int>(segundos / rebanada + 0.5)); }
bool medir(std::vector<Via>& vias, double segundos, double rebanada) {
  const int rondas = rondas_de(segundos, rebanada);
  for (int r = 0; r < rondas; ++r) {
    for (size_t k = 0; k < vias.size(); ++k) {
      Via& v = vias[(k + static_cast<size_t>(r)) % vias.size()];
      const Cuentas antes = cuentas();
      QElapsedTimer t;
      t.start();
      long n = 0;
      while (t.nsecsElapsed() < rebanada * 1e9) {
        for (int i = 0; i < 10; ++i) {
          if (!v.llamar()) {
            std::fprintf(stderr, "%s failed\n", v.nombre);
            return false;
          }
          ++n;
        }
      }
      const double s = t.nsecsElapsed() / 1e9;
      v.medida.segundos += s;
      v.medida.llamadas += n;
      v.por_ronda.push_back(n / s);
      const Cuentas despues = cuentas();
      v.medida.cpu_ns += despues.simulador.cpu_ns - antes.simulador.cpu_ns;
      v.medida.turnos += despues.simulador.turnos - antes.simulador.turnos;
      v.medida.cpu_ns_todos += despues.todos.cpu_ns - antes.todos.cpu_ns;
      v.medida.turnos_todos += despues.todos.turnos - antes.todos.turnos;
    }
  }
  return true;
}

bool esperar(const std::function<bool()>& c, int ms) {
  QElapsedTimer t;
  t.start();
  while (!c()) {
    if (t.elapsed() > ms) return false;
    QThread::msleep(20);
  }
  return true;
}

// True when nobody listens on port 1024, so that the simulator started here
// is the one that answers there.
bool puerto_libre() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int uno = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &uno, sizeof uno);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(1024);
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  bool libre = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return libre;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc > 1 && std::string(argv[1]) == "--eco") {
    // The idle peer: its connection's own thread answers Peer.Ping; the
    // main thread only waits. Its unique name goes to the measuring side.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return 1;
    std::printf("%s\n", qPrintable(bus.baseService()));
    std::fflush(stdout);
    // Ends with the measuring side, however that ends.
    const pid_t padre = ::getppid();
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, [padre] {
      if (::getppid() != padre) QCoreApplication::quit();
    });
    vigia.start(500);
    return app.exec();
  }
  double segundos = argc > 1 ? std::atof(argv[1]) : 3.0;
  if (segundos <= 0 || segundos > 60) segundos = 3.0;
  // Another build of kalovet may be measured instead of this build's.
  const QString programa = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(KALOVET);
  if (!esperar(puerto_libre, 60000)) {
    std::fprintf(stderr, "port 1024 stays taken by another program; the TCP side cannot be measured\n");
    return 1;
  }
  QTemporaryDir dir;
  // A private session bus.
  QProcess daemon;
  daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
  if (!daemon.waitForReadyRead(5000)) {
    std::fprintf(stderr, "dbus-daemon did not start\n");
    return 1;
  }
  const QString direccion = QString::fromLatin1(daemon.readLine()).trimmed();
  pid_daemon = daemon.processId();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DBUS_SESSION_BUS_ADDRESS", direccion);
  env.insert("KALOVET_REGISTRO", dir.filePath("registro.reg"));
  env.insert("KALOVET_SERVICIOS_DBUS", dir.filePath("servicios"));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("KALOVET_RESPUESTAS", "");
  QProcess registro;
  registro.setProcessEnvironment(env);
  registro.start(programa, {"/regserver"});
  registro.waitForFinished(20000);
  QProcess simulador;
  simulador.setProcessEnvironment(env);
  simulador.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  simulador.start(programa, {"/embedding"});
  pid_simulador = simulador.processId();
  QProcess eco;
  eco.setProcessEnvironment(env);
  eco.start(QCoreApplication::applicationFilePath(), {"--eco"});
  pid_eco = eco.processId();
  const QString nombre_eco = eco.waitForReadyRead(10000) ? QString::fromLatin1(eco.readLine()).trimmed() : QString();

  QDBusConnection bus = QDBusConnection::connectToBus(direccion, "bench");
  int codigo = 1;
  if (nombre_eco.isEmpty()) {
    std::fprintf(stderr, "the idle bus peer did not start\n");
  } else if (!esperar([&] { return bus.interface()->isServiceRegistered(NOMBRE).value(); }, 60000)) {
    std::fprintf(stderr, "the simulator did not take its bus name\n");
  } else {
    QThread::msleep(1500);  // the splash's second at the first showing
    QDBusMessage crear =
        QDBusMessage::createMethodCall(NOMBRE, "/kalovet/AutoKalovet", "kalovet.IClassFactory", "CreateInstance");
    crear << QStringLiteral("{EB615241-29DE-11D5-BB98-000001182375}");
    QDBusReply<QDBusObjectPath> ruta = bus.call(crear);
    if (!ruta.isValid()) {
      std::fprintf(stderr, "CreateInstance: %s\n", qPrintable(ruta.error().message()));
    } else {
      const QString objeto = ruta.value().path();
      // The simulator's unique name: calls go straight to it, as a client's
      // proxy sends them once it has created the object.
      const QString unico = bus.interface()->serviceOwner(NOMBRE).value();
      QDBusMessage consulta = QDBusMessage::createMethodCall(unico, objeto, "kalovet.IAutoKalovet", "ConsultaStr");
      QDBusMessage invoke = QDBusMessage::createMethodCall(unico, objeto, "kalovet.IDispatch", "Invoke");
      invoke << 2 << QVariant::fromValue(QVariantList());
      QDBusMessage ping = QDBusMessage::createMethodCall(unico, objeto, "org.freedesktop.DBus.Peer", "Ping");
      // A method the object does not have: the bridge answers it with an
      // error, on the same thread as the object's methods, with no COM work.
      QDBusMessage nada = QDBusMessage::createMethodCall(unico, objeto, "kalovet.IUnknown", "Nada");
      QDBusMessage ping_bus = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                             "org.freedesktop.DBus.Peer", "Ping");
      QDBusMessage ping_eco = QDBusMessage::createMethodCall(nombre_eco, "/", "org.freedesktop.DBus.Peer", "Ping");
      ClienteTcp tcp;
      using T = QDBusMessage::MessageType;
      std::vector<Via> vias = {
          {"ConsultaStr through the bus", [&] { return responde(bus, consulta, T::ReplyMessage); }, {}},
          {"IDispatch.Invoke(2) through the bus", [&] { return responde(bus, invoke, T::ReplyMessage); }, {}},
          {"Peer.Ping to kalovet (reference)", [&] { return responde(bus, ping, T::ReplyMessage); }, {}},
          {"unknown method: the bridge's error", [&] { return responde(bus, nada, T::ErrorMessage); }, {}},
          {"Peer.Ping to the bus daemon", [&] { return responde(bus, ping_bus, T::ReplyMessage); }, {}},
          {"Peer.Ping to an idle peer's bus thread", [&] { return responde(bus, ping_eco, T::ReplyMessage); }, {}},
      };
      // TCP keeps kalovet's main thread busy all the time: measured on its
      // own, after the bus, so that it does not weigh on the bus's turns
      // (the scheduler serves a thread that has just run a lot later).
      std::vector<Via> por_tcp = {{"\"lectura\" over TCP port 1024", [&] { return tcp.lectura(); }, {}}};
      std::vector<Via> calentar = vias;
      medir(calentar, 0.3, 0.05);
      if (medir(vias, segundos, 0.1) && medir(por_tcp, segundos, segundos)) {
        vias.push_back(por_tcp[0]);
        const double referencia = vias[2].medida.por_segundo();
        std::printf(
            "%s, one client process, blocking calls, %.1f s each (the bus's in %d rounds of turns of 100 ms):\n",
            qPrintable(programa), segundos, rondas_de(segundos, 0.1));
        std::printf("  %-38s %8s %8s %7s %7s %9s %8s %9s %8s\n", "", "calls/s", "us each", "/ Ping", "/ Ping",
                    "kalovet", "", "all", "");
        std::printf("  %-38s %8s %8s %7s %7s %9s %8s %9s %8s\n", "", "", "", "total", "median", "CPU us", "runs",
                    "CPU us", "runs");
        for (const auto& v : vias) {
          std::printf("  %-38s %8.0f %8.1f %7.2f ", v.nombre, v.medida.por_segundo(), v.medida.us(),
                      v.medida.por_segundo() / referencia);
          if (v.por_ronda.size() > 1)
            std::printf("%7.2f", mediana_cociente(v, vias[2]));
          else
            std::printf("%7s", "-");
          std::printf(" %9.1f %8.2f %9.1f %8.2f\n", v.medida.cpu_us(), v.medida.turnos_por_llamada(),
                      v.medida.cpu_us_todos(), v.medida.turnos_todos_por_llamada());
        }
        std::printf(
            "  (kalovet: the simulator's CPU time and thread runs per call; all: with the idle peer, the\n"
            "   bus daemon and this client; / Ping median: the median over the rounds of the ratio\n"
            "   to Ping in the same round)\n");
        const double eco_ps = vias[5].medida.por_segundo();
        std::printf(
            "  ConsultaStr / Ping: %.2f (median of rounds %.2f)   IDispatch.Invoke(2) / Ping: %.2f (median of "
            "rounds %.2f)\n",
            vias[0].medida.por_segundo() / referencia, mediana_cociente(vias[0], vias[2]),
            vias[1].medida.por_segundo() / referencia, mediana_cociente(vias[1], vias[2]));
        std::printf("  ConsultaStr / idle peer's Ping: %.2f   IDispatch.Invoke(2) / idle peer's Ping: %.2f\n",
                    vias[0].medida.por_segundo() / eco_ps, vias[1].medida.por_segundo() / eco_ps);
        std::printf("  ConsultaStr through the bus / TCP lectura: %.2f\n",
                    vias[0].medida.por_segundo() / vias[6].medida.por_segundo());
        codigo = 0;
      }
    }
  }
  simulador.kill();
  simulador.waitForFinished(5000);
  eco.kill();
  eco.waitForFinished(5000);
  daemon.kill();
  daemon.waitForFinished(5000);
  return codigo;
}
