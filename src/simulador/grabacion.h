// Recordings of the signal store: a text file with one line for every change
// of the card's signals, and its replay at the file's own pace.
//
//   t_ms,DI,DO,AD0,AD1,...,AD15,DA1,DA2
//   0,0000000000000000,0000000000000000,0.000000,...,0.000000,0.000000,0.000000
//   512,0000000000000000,0000000000000110,-3.000000,...
//
// t_ms: milliseconds since the recording began, a decimal integer, never
// falling from one line to the next. DI: the 16 digital inputs as in the state
// reply, input 0 first. DO: the 16 digital outputs as in the write message,
// output 15 first. Then the 16 analog inputs and the 2 analog outputs, each
// with "%f" in the C locale whatever the process locale is. Lines end with
// "\n".
//
// The writer puts each whole line into the file with one write(2) on a
// descriptor opened with O_APPEND and buffers nothing across lines, so a
// process killed while recording leaves every line written before the kill
// whole. Only the line being written at the kill may be cut short, at the end
// of the file (Linux ends a write at a page boundary of the file when the
// writer is killed); the reader reports such a last line and skips it.
//
// Pure code: no Qt, no clock (the caller gives the milliseconds).
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The card's signals at one moment, as the store holds them.
struct instantanea_tarjeta {
  int32_t DI[16] = {};
  int32_t DO[16] = {};
  double AD[16] = {};
  double DA[2] = {};
};

// The store's signals now (leer_DI, leer_DO, leer_AD, leer_DA).
instantanea_tarjeta instantanea_del_estado();

inline constexpr std::string_view kCabeceraGrabacion =
    "t_ms,DI,DO,AD0,AD1,AD2,AD3,AD4,AD5,AD6,AD7,AD8,AD9,AD10,AD11,AD12,AD13,AD14,AD15,DA1,DA2";

// One line of a recording, with its "\n". A bit is "1" when its value is not 0.
// A voltage that is not finite is written as "%f" spells it ("nan", "inf"),
// and the reader refuses that line.
std::string linea_grabacion(int64_t t_ms, const instantanea_tarjeta& s);

struct registro_grabacion {
  int64_t t_ms = 0;
  instantanea_tarjeta valores;
};

// What is wrong with one line of a file, and where (line 1 is the header; 0 is
// the file as a whole).
struct error_grabacion {
  size_t linea = 0;
  std::string mensaje;
};

// "línea N: mensaje" ("archivo: mensaje" for line 0).
std::string texto_error(const error_grabacion& e);

// Reads one data line (no "\n"; one trailing "\r" is allowed). On a fault
// returns nothing and says what is wrong in `error`: the count of fields, a
// t_ms that is not a decimal integer of at most 18 digits, a DI or DO field
// that is not 16 characters "0"/"1", a voltage that is not a finite decimal
// number ([+-]digits[.digits][e[+-]digits]: no "nan", "inf" or hexadecimal
// forms, none out of the range of a double). Numbers are read in the C locale.
std::optional<registro_grabacion> leer_linea_grabacion(std::string_view linea, std::string& error);

struct grabacion_leida {
  std::vector<registro_grabacion> registros;  // in file order, t_ms never falling
  std::vector<error_grabacion> errores;       // the first kMaxErrores
  size_t errores_omitidos = 0;                // faults past those
  static constexpr size_t kMaxErrores = 100;
};

// Longest line read; a longer one is reported and skipped.
inline constexpr size_t kMaxLineaGrabacion = 4096;

// Reads a recording line by line. The first line must be the header (a UTF-8
// byte-order mark before it is allowed). A malformed line is reported, with
// its number and what is wrong, and skipped; so is a line whose t_ms is below
// the previous record's, a repeated header, an empty line, a line longer than
// kMaxLineaGrabacion and a last line without its "\n" (cut short while being
// written). A missing header is reported, and a first line that is a valid
// record is still taken.
grabacion_leida leer_grabacion(std::istream& entrada);
// The same from a file; a file that cannot be opened is one error at line 0.
grabacion_leida leer_grabacion(const std::string& ruta);

// Appends a recording to a file, one whole line per write(2).
class escritor_grabacion {
 public:
  // Creates the file, or empties an existing one, and writes the header.
  // Nothing on failure, with the reason in `error`.
  static std::optional<escritor_grabacion> abrir(const std::string& ruta, std::string& error);

  escritor_grabacion(escritor_grabacion&& otro) noexcept;
  escritor_grabacion& operator=(escritor_grabacion&& otro) noexcept;
  escritor_grabacion(const escritor_grabacion&) = delete;
  escritor_grabacion& operator=(const escritor_grabacion&) = delete;
  ~escritor_grabacion();

  // Writes the line of `s` at t_ms if it differs from the last line written
  // in anything but t_ms (a change invisible at six decimals is no change).
  // A t_ms below the last one written is written as the last one (the file's
  // times never fall); a negative one as 0. Returns false with the reason in
  // `error` when the write fails; the line is then not counted as written,
  // and if part of it reached the file, the next line written starts with a
  // "\n" that ends the broken one (the reader reports it and skips it).
  bool anotar(int64_t t_ms, const instantanea_tarjeta& s, std::string& error);

  size_t lineas_escritas() const { return lineas_; }

 private:
  explicit escritor_grabacion(int fd) : fd_(fd) {}
  bool escribir(std::string_view texto, std::string& error);

  int fd_ = -1;
  std::string ultimo_cuerpo_;  // the last line written, without its t_ms
  int64_t ultimo_t_ms_ = 0;
  size_t lineas_ = 0;
  bool linea_rota_ = false;
};

// Which records of a recording are due as time passes, so that a replay
// drives the inputs at the file's own pace: a record is due once the time
// elapsed since the replay began reaches its t_ms.
class reproduccion {
 public:
  // The records in file order (leer_grabacion gives them so); records out of
  // order are put in order of t_ms, keeping the file order among equal times.
  explicit reproduccion(std::vector<registro_grabacion> registros);

  // The records due by `transcurrido_ms` and not handed out before, in order;
  // empty when none is due (an elapsed time below an earlier one's included).
  // The span is valid until the next call.
  std::span<const registro_grabacion> vencidos(int64_t transcurrido_ms);
  // The t_ms of the next record not yet handed out; nothing at the end.
  std::optional<int64_t> proximo_ms() const;
  bool terminada() const { return siguiente_ == registros_.size(); }
  // Starts again from the first record.
  void reiniciar() { siguiente_ = 0; }
  size_t total() const { return registros_.size(); }

 private:
  std::vector<registro_grabacion> registros_;
  size_t siguiente_ = 0;
};
