// Numbers printed and read in the C locale, whatever locale the process runs
// under: QApplication sets the user's locale from LANG/LC_ALL at start-up, and
// a Spanish or Catalan one writes and reads a decimal comma. Every number the
// kit prints or reads (the panel's labels, the signal exchange messages, the
// access layer's messages, the tank's readings) goes through here, so it always
// has a point.
//
// Only the calling thread switches, and only for as long as the guard lives:
// the process locale and other threads are left alone.
#pragma once

#include <cstdarg>
#include <locale.h>
#include <string>

// While alive, the calling thread formats and scans in the C locale. Its
// destructor gives the thread back the locale it had before (its own, or the
// process's), also when an exception leaves the scope.
class en_locale_c {
 public:
  en_locale_c();
  ~en_locale_c();
  en_locale_c(const en_locale_c&) = delete;
  en_locale_c& operator=(const en_locale_c&) = delete;

 private:
  locale_t anterior_;  // the thread's locale before
};

// printf into a string, in the C locale: formato_c("%6.3f", -5.0) is "-5.000".
// Any length; an encoding error of the format gives the empty text.
[[gnu::format(printf, 1, 2)]] std::string formato_c(const char* formato, ...);
[[gnu::format(printf, 1, 0)]] std::string vformato_c(const char* formato, va_list args);

// sscanf in the C locale: the same result (targets assigned, or EOF), with
// "2.5" read as two and a half whatever the process locale says.
[[gnu::format(scanf, 2, 3)]] int escanear_c(const char* texto, const char* formato, ...);
