#!/usr/bin/python3
"""A student's start: the kit installed into a prefix, programs built on it.

    preparar.py BUILD_DIR SOURCE_DIR DEST C_COMPILER CXX_COMPILER

Installs the kit with cmake --install into DEST/prefijo and then, as a
student would, against that prefix only:
  - checks that libkalovet_acceso.so exports exactly the access layer's C
    interface, the 13 names the installed acceso.h declares;
  - builds cabecera.c through pkg-config kalovet-acceso as strict C and as
    C++, and runs both on the virtual card with KALOVET_MODO=tarjeta;
  - copies the two templates installed with the kit
    (share/kalovet/plantillas/plantilla-consola and plantilla-qt) to
    DEST/fuentes, builds them there with find_package(Kalovet) into
    DEST/consola and DEST/qt, and checks they find the kit's libraries by
    themselves;
  - runs the console template in card mode on the virtual card until SIGINT:
    it reports its decision and ends with status 0 after switching off.
The templates' runs against the simulator are plantillas_extremo's; the
Python package's are python_kalovet's. Prints what it checked and "ok".
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import time


class Fallo(Exception):
    pass


def comprobar(cierto, texto):
    if not cierto:
        raise Fallo(texto)


def paso(texto):
    print("--", texto, flush=True)


def correr(orden, segundos=120, **kw):
    try:
        r = subprocess.run(orden, capture_output=True, text=True, timeout=segundos, **kw)
    except subprocess.TimeoutExpired:
        raise Fallo("%s did not end within %d s" % (orden[0], segundos))
    return r.returncode, r.stdout, r.stderr


def entorno(**mas):
    e = {k: v for k, v in os.environ.items()
         if k not in ("LD_LIBRARY_PATH", "KALOVET_MODO", "KALOVET_RESPUESTAS", "KALOVET_HOST", "TARJETA7240")}
    e.update(mas)
    return e


def exportadas(biblioteca):
    rc, out, err = correr(["nm", "-D", "--defined-only", biblioteca])
    comprobar(rc == 0, "nm: " + err)
    return sorted(l.split()[2] for l in out.splitlines() if len(l.split()) == 3)


def main(construccion, fuente, destino, cc, cxx):
    shutil.rmtree(destino, ignore_errors=True)
    prefijo = os.path.join(destino, "prefijo")
    paso("cmake --install into " + prefijo)
    rc, out, err = correr(["cmake", "--install", construccion, "--prefix", prefijo])
    comprobar(rc == 0, "cmake --install: " + out + err)
    libdir = os.path.join(prefijo, "lib")
    comprobar(os.path.exists(os.path.join(libdir, "libkalovet_acceso.so")), "no libkalovet_acceso.so in " + libdir)

    paso("exports of libkalovet_acceso.so: exactly what the installed acceso.h declares")
    with open(os.path.join(prefijo, "include", "acceso.h")) as f:
        cabecera = f.read()
    esperadas = sorted(re.findall(r"^KALOVET_ACCESO_API\s[^;(]*?\b(\w+)\s*[(;]", cabecera, re.M))
    comprobar(len(esperadas) == 13, "acceso.h declares %s" % esperadas)
    reales = exportadas(os.path.join(libdir, "libkalovet_acceso.so"))
    comprobar(reales == esperadas, "exports %s, not %s" % (reales, esperadas))
    print("   " + " ".join(reales))

    paso("acceso.h as C and as C++ through pkg-config kalovet-acceso")
    pc = entorno(PKG_CONFIG_PATH=os.path.join(libdir, "pkgconfig"))
    rc, banderas, err = correr(["pkg-config", "--cflags", "--libs", "kalovet-acceso"], env=pc)
    comprobar(rc == 0, "pkg-config kalovet-acceso: " + err)
    cabecera = os.path.join(fuente, "tests/plantillas/cabecera.c")
    for nombre, orden in (("c", [cc, "-std=c99", "-pedantic-errors"]),
                          ("c++", [cxx, "-x", "c++", "-std=c++11", "-pedantic-errors"])):
        programa = os.path.join(destino, "cabecera-" + nombre)
        rc, out, err = correr(orden + ["-Wall", "-Wextra", "-Werror", "-o", programa, cabecera]
                              + banderas.split())
        comprobar(rc == 0, "building cabecera.c as %s: %s%s" % (nombre, out, err))
        rc, out, err = correr([programa], 30, stdin=subprocess.DEVNULL,
                              env=entorno(LD_LIBRARY_PATH=libdir, TARJETA7240="virtual", KALOVET_MODO="tarjeta"))
        comprobar(rc == 0 and out == "modo=0 resultado=0 canal=12\n",
                  "cabecera-%s: status %d, %r %r" % (nombre, rc, out, err))
        print("   %s: %s" % (nombre, out.strip()))

    for plantilla, carpeta, programa in (("plantilla-consola", "consola", "control"),
                                         ("plantilla-qt", "qt", "control_qt")):
        paso("%s, copied from the installed kit, built with find_package(Kalovet)" % plantilla)
        binarios = os.path.join(destino, carpeta)
        copia = os.path.join(destino, "fuentes", plantilla)
        shutil.copytree(os.path.join(prefijo, "share", "kalovet", "plantillas", plantilla), copia)
        rc, out, err = correr(["cmake", "-S", copia, "-B", binarios,
                               "-G", "Ninja", "-DCMAKE_PREFIX_PATH=" + prefijo], env=entorno())
        comprobar(rc == 0, "cmake for %s: %s%s" % (plantilla, out, err))
        rc, out, err = correr(["cmake", "--build", binarios], 300, env=entorno())
        comprobar(rc == 0, "building %s: %s%s" % (plantilla, out, err))
        rc, out, err = correr(["readelf", "-d", os.path.join(binarios, programa)])
        comprobar(rc == 0 and re.search(r"R(UN)?PATH.*\[[^\]]*%s" % re.escape(libdir), out),
                  "%s does not search %s:\n%s" % (programa, libdir, out))

    paso("console template, card mode on the virtual card, until SIGINT")
    p = subprocess.Popen([os.path.join(destino, "consola", "control")], stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         env=entorno(TARJETA7240="virtual", KALOVET_MODO="tarjeta"))
    salida = b""
    try:
        os.set_blocking(p.stdout.fileno(), False)
        limite = time.monotonic() + 20
        while b"bomba 1" not in salida and p.poll() is None and time.monotonic() < limite:
            time.sleep(0.05)
            salida += p.stdout.read() or b""
        comprobar(b"Modo: TARJETA" in salida and b"bomba 1" in salida, "console template: %r" % salida)
        p.send_signal(signal.SIGINT)
        estado = p.wait(10)
    finally:
        if p.poll() is None:
            p.kill()
            p.wait()
    os.set_blocking(p.stdout.fileno(), True)
    salida += p.stdout.read()
    p.stdout.close()
    comprobar(estado == 0 and salida.endswith(b"Salidas apagadas. Fin.\n"),
              "console template after SIGINT: status %s, %r" % (estado, salida))
    print("   " + salida.decode().replace("\n", "\n   ").rstrip())


if __name__ == "__main__":
    if len(sys.argv) != 6:
        print(__doc__)
        sys.exit(2)
    try:
        main(*[os.path.realpath(a) if i < 3 else a for i, a in enumerate(sys.argv[1:])])
    except Fallo as e:
        print("FAILED:", e)
        sys.exit(1)
    print("ok")
