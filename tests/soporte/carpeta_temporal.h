// A folder of a test's own under the temporary directory ($TMPDIR or /tmp),
// made with a unique name and removed with everything in it when the object
// goes. Failing to make it throws, which GoogleTest reports as a failure.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace soporte {

class CarpetaTemporal {
 public:
  explicit CarpetaTemporal(const std::string& prefijo = "kalovet") {
    std::string plantilla = (std::filesystem::temp_directory_path() / (prefijo + "-XXXXXX")).string();
    if (!mkdtemp(plantilla.data())) throw std::runtime_error("cannot make a temporary folder from " + plantilla);
    ruta_ = plantilla;
  }
  ~CarpetaTemporal() {
    std::error_code e;
    std::filesystem::remove_all(ruta_, e);
  }
  CarpetaTemporal(const CarpetaTemporal&) = delete;
  CarpetaTemporal& operator=(const CarpetaTemporal&) = delete;

  const std::string& ruta() const { return ruta_; }
  // A path inside the folder.
  std::string operator/(const std::string& nombre) const { return ruta_ + "/" + nombre; }

 private:
  std::string ruta_;
};

}  // namespace soporte
