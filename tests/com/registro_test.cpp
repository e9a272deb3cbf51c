// The registry file: reading, writing, key order, removal, atomic rewrite.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <thread>
#include <fstream>
#include <sstream>

#include "com/registro.h"
#include "soporte/carpeta_temporal.h"
#include "soporte/tabla.h"

using namespace com;

namespace {

// Reads the whole file as bytes. A file that cannot be opened gives an empty string.
std::string leer_archivo(const std::string& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

class RegistroArchivo : public ::testing::Test {
 protected:
  // Points KALOVET_REGISTRO at a file in a subfolder that does not exist yet, so the first write
  // must create it. TearDown removes the variable so later tests see the default path.
  void SetUp() override {
    ruta = carpeta + "/sub/registro.reg";
    setenv("KALOVET_REGISTRO", ruta.c_str(), 1);
  }
  void TearDown() override { unsetenv("KALOVET_REGISTRO"); }
  soporte::CarpetaTemporal temporal{"kalovet_reg"};
  // carpeta is initialised from temporal, which works only because temporal is declared first.
  // ruta is filled in SetUp.
  std::string carpeta = temporal.ruta(), ruta;
};

}  // namespace

TEST(Registro, TextoDeExportacionIdaYVuelta) {
  const char* texto =
      "REGEDIT4\r\n"
      "\r\n"
      "; a comment\r\n"
      "[HKEY_CLASSES_ROOT\\kalovet.AutoKalovet]\r\n"
      "@=\"Automation per a Kalovet\"\r\n"
      "\r\n"
      "[HKEY_CLASSES_ROOT\\CLSID\\{X}\\LocalServer32]\r\n"
      "@=\"\\\"/opt/a b/kalovet\\\" /Automation\"\r\n"
      "\"ThreadingModel\"=\"Single\"\r\n"
      "\"Cuenta\"=dword:00000010\r\n"
      "\"Bytes\"=hex:01,02,\\\r\n"
      "  03\r\n";
  std::string error;
  auto r = Registro::leer_texto(texto, &error);
  ASSERT_TRUE(r) << error;
  // Key paths and value names match without regard to case, and the stored default value has its
  // escaped quotes undone.
  EXPECT_EQ(*r->leer("HKEY_CLASSES_ROOT\\CLSID\\{x}\\localserver32", ""), "\"/opt/a b/kalovet\" /Automation");
  EXPECT_EQ(*r->leer("HKEY_CLASSES_ROOT\\CLSID\\{X}\\LocalServer32", "threadingmodel"), "Single");
  EXPECT_EQ(r->leer("HKEY_CLASSES_ROOT\\CLSID\\{X}\\LocalServer32", "Cuenta"), nullptr);  // not a string
  // Parents exist as keys; the file's order is kept.
  ASSERT_EQ(r->claves().size(), 5u);
  // Parent keys never written in the file still become keys, with the root listed ahead of the
  // first key read.
  EXPECT_EQ(r->claves()[0].ruta, "HKEY_CLASSES_ROOT");
  EXPECT_EQ(r->claves()[1].ruta, "HKEY_CLASSES_ROOT\\kalovet.AutoKalovet");
  auto escrito = r->escribir_texto();
  ASSERT_TRUE(escrito);
  // The writer uses LF line ends and joins a continued hex list onto one line.
  EXPECT_NE(escrito->find("\"Bytes\"=hex:01,02,03\n"), std::string::npos);
  EXPECT_NE(escrito->find("\"Cuenta\"=dword:00000010\n"), std::string::npos);
  auto otra = Registro::leer_texto(*escrito);
  ASSERT_TRUE(otra);
  // Writing what was read back gives the same text, so the form is fixed after one write.
  EXPECT_EQ(otra->escribir_texto(), escrito);
}

struct TextoIlegible {
  const char* nombre;
  const char* texto;
};

const TextoIlegible textos_ilegibles[] = {
    {.nombre = "sin cabecera", .texto = "[HKEY_CLASSES_ROOT\\A]\n@=\"x\"\n"},
    {.nombre = "otra cabecera", .texto = "REGEDIT5\n"},
    {.nombre = "valor fuera de clave", .texto = "REGEDIT4\n@=\"x\"\n"},
    {.nombre = "corchete sin cerrar", .texto = "REGEDIT4\n[HKEY_CLASSES_ROOT\\A\n"},
    {.nombre = "clave vacia", .texto = "REGEDIT4\n[]\n"},
    {.nombre = "clave de borrado", .texto = "REGEDIT4\n[-HKEY_CLASSES_ROOT\\A]\n"},
    {.nombre = "barra doble", .texto = "REGEDIT4\n[HKEY_CLASSES_ROOT\\\\A]\n"},
    {.nombre = "cadena sin cerrar", .texto = "REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\n@=\"x\n"},
    {.nombre = "escape desconocido", .texto = "REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\n@=\"a\\n\"\n"},
    {.nombre = "texto tras la cadena", .texto = "REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\n@=\"a\" b\n"},
    {.nombre = "sin igual", .texto = "REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\n@\"a\"\n"},
    {.nombre = "borrado de valor", .texto = "REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\n\"v\"=-\n"},
    {.nombre = "tipo sin dos puntos", .texto = "REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\n\"v\"=12\n"},
    {.nombre = "continuacion al final", .texto = "REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\n\"v\"=hex:01,\\\n"},
    {.nombre = "linea suelta", .texto = "REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\nhola\n"},
};

class RegistroIlegible : public ::testing::TestWithParam<TextoIlegible> {};

// Every unreadable text must fail and leave a non-empty message.
TEST_P(RegistroIlegible, TextosQueNoSePuedenLeer) {
  std::string error;
  EXPECT_FALSE(Registro::leer_texto(GetParam().texto, &error));
  EXPECT_FALSE(error.empty());
}

INSTANTIATE_TEST_SUITE_P(Textos, RegistroIlegible, ::testing::ValuesIn(textos_ilegibles),
                         soporte::nombre_fila<TextoIlegible>);

TEST(Registro, TextosConCeroVaciosYEnBlanco) {
  // A zero byte makes the text unreadable. An empty or blank text is accepted even without the
  // REGEDIT4 header.
  EXPECT_FALSE(Registro::leer_texto(std::string("REGEDIT4\n\0", 10)));
  EXPECT_TRUE(Registro::leer_texto(""));
  EXPECT_TRUE(Registro::leer_texto("\n\n"));
}

TEST(Registro, BorrarArbolQuitaSubclavesYNadaMas) {
  Registro r;
  r.fijar("HKEY_CLASSES_ROOT\\CLSID\\{A}", "", "a");
  r.fijar("HKEY_CLASSES_ROOT\\CLSID\\{A}\\LocalServer32", "", "x");
  r.fijar("HKEY_CLASSES_ROOT\\CLSID\\{A}\\LocalServer32\\Hondo", "", "y");
  r.fijar("HKEY_CLASSES_ROOT\\CLSID\\{AB}", "", "otra");
  r.fijar("HKEY_CLASSES_ROOT\\CLSID\\{A}\\ProgID", "", "p");
  // subclaves lists direct children by name; the grandchild Hondo is absent.
  EXPECT_EQ(r.subclaves("HKEY_CLASSES_ROOT\\CLSID\\{A}"), (std::vector<std::string>{"LocalServer32", "ProgID"}));
  // Removal ignores case and matches whole path components. {AB} shares the characters {A but
  // stays, and so does the parent CLSID. Nothing is left to remove the second time, so that call
  // returns false.
  EXPECT_TRUE(r.borrar_arbol("hkey_classes_root\\clsid\\{a}"));
  EXPECT_EQ(r.buscar("HKEY_CLASSES_ROOT\\CLSID\\{A}"), nullptr);
  EXPECT_EQ(r.buscar("HKEY_CLASSES_ROOT\\CLSID\\{A}\\LocalServer32\\Hondo"), nullptr);
  EXPECT_NE(r.buscar("HKEY_CLASSES_ROOT\\CLSID\\{AB}"), nullptr);
  EXPECT_NE(r.buscar("HKEY_CLASSES_ROOT\\CLSID"), nullptr);
  EXPECT_FALSE(r.borrar_arbol("HKEY_CLASSES_ROOT\\CLSID\\{A}"));
}

TEST(Registro, UnValorConSaltoDeLineaNoSeEscribe) {
  Registro r;
  r.fijar("HKEY_CLASSES_ROOT\\A", "", "linea\nsegunda");
  // The file format cannot hold a line break inside a value, so writing gives an empty result.
  EXPECT_FALSE(r.escribir_texto());
}

TEST_F(RegistroArchivo, EscribeCreaLaCarpetaYReescribeEntero) {
  // The first write creates the sub folder and writes the whole file, root key included, with LF
  // ends.
  ASSERT_EQ(modificar_registro([](Registro& r) {
              r.fijar("HKEY_CLASSES_ROOT\\A", "", "uno");
              return S_OK;
            }),
            S_OK);
  EXPECT_EQ(leer_archivo(ruta), "REGEDIT4\n\n[HKEY_CLASSES_ROOT]\n\n[HKEY_CLASSES_ROOT\\A]\n@=\"uno\"\n");
  // A change that fails writes nothing.
  EXPECT_EQ(modificar_registro([](Registro& r) {
              r.fijar("HKEY_CLASSES_ROOT\\A", "", "dos");
              return E_FAIL;
            }),
            E_FAIL);
  // The callback's failure comes back unchanged, and the file still holds the first value.
  EXPECT_NE(leer_archivo(ruta).find("uno"), std::string::npos);
  // No temporary file is left beside it.
  EXPECT_NE(access((ruta + ".tmp." + std::to_string(getpid())).c_str(), F_OK), 0);
}

TEST_F(RegistroArchivo, UnArchivoIlegibleQuedaIntacto) {
  // The folder is made by hand because no write has created it yet.
  mkdir((carpeta + "/sub").c_str(), 0700);
  const std::string basura = "esto no es un registro\n";
  std::ofstream(ruta) << basura;
  testing::internal::CaptureStderr();
  HRESULT r = modificar_registro([](Registro& reg) {
    reg.fijar("HKEY_CLASSES_ROOT\\A", "", "uno");
    return S_OK;
  });
  std::string err = testing::internal::GetCapturedStderr();
  // An unreadable file stops the change. The file keeps its bytes, and the message on stderr names
  // the path and the line.
  EXPECT_EQ(r, REGDB_E_READREGDB);
  EXPECT_EQ(leer_archivo(ruta), basura);
  EXPECT_NE(err.find(ruta), std::string::npos);
  EXPECT_NE(err.find("line 1"), std::string::npos);
}

TEST_F(RegistroArchivo, RutaPorDefectoPorUsuario) {
  unsetenv("KALOVET_REGISTRO");
  setenv("XDG_CONFIG_HOME", "/home/x/.cfg", 1);
  // XDG_CONFIG_HOME is used when set. Without it the file goes under HOME's .config, with /tmp as
  // the test's fallback when HOME is unset.
  EXPECT_EQ(ruta_registro(), "/home/x/.cfg/kalovet/registro.reg");
  unsetenv("XDG_CONFIG_HOME");
  std::string home = getenv("HOME") ? getenv("HOME") : "/tmp";
  EXPECT_EQ(ruta_registro(), home + "/.config/kalovet/registro.reg");
}

TEST_F(RegistroArchivo, UnEscritorMatadoNoDejaUnArchivoAMedias) {
  // A writer killed at any moment leaves the old whole file or the new one.
  constexpr int kClaves = 400;
  // 400 values of about 2000 bytes make each file near 800 KB, so a kill can land in the middle of
  // a write.
  const std::string relleno(2000, 'x');  // large values: the write itself takes a while
  auto escribir = [&relleno](int n) {
    return modificar_registro([n, &relleno](Registro& r) {
      for (int k = 0; k < kClaves; ++k)
        r.fijar("HKEY_CLASSES_ROOT\\Prueba\\" + std::to_string(k), "", "valor " + std::to_string(n) + relleno);
      return S_OK;
    });
  };
  // How long one rewrite takes here: the kills fall at points across it.
  auto inicio = std::chrono::steady_clock::now();
  ASSERT_EQ(escribir(-1), S_OK);
  ASSERT_EQ(escribir(-2), S_OK);
  // Half the time of two writes estimates one. The sleeps below run from a quarter of that to 2.5
  // times it, set by vuelta % 10, so kills fall early, midway and after complete writes.
  auto una = (std::chrono::steady_clock::now() - inicio) / 2;
  for (int vuelta = 0; vuelta < 30; ++vuelta) {
    pid_t hijo = fork();
    ASSERT_GE(hijo, 0);
    // The child writes forever with a new n each time and never returns into the test. Only
    // SIGKILL ends it, with no chance to clean up.
    if (hijo == 0)
      for (int n = 0;; ++n) escribir(n);
    std::this_thread::sleep_for(una * (1 + vuelta % 10) / 4);
    kill(hijo, SIGKILL);
    int estado;
    waitpid(hijo, &estado, 0);
    Registro r;
    // Every key of one write carries the same n, so equal first and last values show the file came
    // whole from a single write.
    ASSERT_EQ(cargar_registro(ruta, r), S_OK) << "round " << vuelta;
    const std::string* primero = r.leer("HKEY_CLASSES_ROOT\\Prueba\\0", "");
    const std::string* ultimo = r.leer("HKEY_CLASSES_ROOT\\Prueba\\" + std::to_string(kClaves - 1), "");
    ASSERT_TRUE(primero && ultimo) << "round " << vuelta;
    EXPECT_EQ(*primero, *ultimo) << "round " << vuelta << ": one write, whole";
  }
  // The next write clears what the killed writers left behind.
  ASSERT_EQ(escribir(0), S_OK);
  // The final write must have removed the .tmp. files the killed children left beside the
  // registry.
  int sobrantes = 0;
  for (const auto& e : std::filesystem::directory_iterator(carpeta + "/sub"))
    if (e.path().filename().string().find(".tmp.") != std::string::npos) ++sobrantes;
  EXPECT_EQ(sobrantes, 0);
}
