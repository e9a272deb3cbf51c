#!/usr/bin/python3
"""The whole kit installed, and run from where it is installed.

    instalacion.py prefijo BUILD_DIR SOURCE_DIR C_COMPILER
        cmake --install into a temporary prefix, then: the installed tree;
        every installed ELF file's run-time search path (relative to the file,
        never into the build tree); the desktop entries; C programs built
        through the installed pkg-config files; and the installed programs run
        with nothing set by hand but the test's own settings (the offscreen
        platform, a private session bus, a registry file in the temporary
        folder): kalovet answers on TCP port 1024 and on the bus, registers
        itself with its installed path and is started by the bus from there;
        deposito loads the card library from the prefix; testkalovet's access
        library finds libkalovet.so with dlopen through its own RUNPATH.

    instalacion.py paquete BUILD_DIR
        cpack -G DEB into a temporary folder, then the package's fields
        (dpkg-deb -I: its Depends) and files (dpkg-deb -c), the search
        paths of the ELF files it carries, and its Python package, which
        finds the package's libkalovet_acceso.so.

Prints what it checked and "ok"; any failed check ends it with status 1.
"""
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

NOMBRE_BUS = "kalovet.AutoKalovet"
RUTA_BUS = "/kalovet/AutoKalovet"
IID_IAUTOKALOVET = "{EB615241-29DE-11D5-BB98-000001182375}"
CLSID = "{EB615243-29DE-11D5-BB98-000001182375}"
ESTADO_INICIAL = "0000000000000000" + ",0.000000" * 16
PUERTO = 1024
PROGRAMAS = ("kalovet", "deposito", "testkalovet")


class Fallo(Exception):
    pass


def comprobar(cierto, texto):
    if not cierto:
        raise Fallo(texto)


def paso(texto):
    print("--", texto, flush=True)


def correr(orden, segundos=60, **kw):
    """Runs a command to its end, within a bound; its status and both outputs."""
    try:
        r = subprocess.run(orden, capture_output=True, text=True, timeout=segundos, **kw)
    except subprocess.TimeoutExpired:
        raise Fallo("%s did not end within %d s" % (orden[0], segundos))
    return r.returncode, r.stdout, r.stderr


def esperar(condicion, segundos):
    limite = time.monotonic() + segundos
    while time.monotonic() < limite:
        if condicion():
            return True
        time.sleep(0.05)
    return condicion()


# -- the installed tree -------------------------------------------------------

MODULOS_PKG_CONFIG = ("7240", "7240-virtual", "kalovet", "kalovet-acceso")


def arbol_esperado(libdir):
    """Files every installation holds, relative to its prefix."""
    archivos = ["bin/" + p for p in PROGRAMAS]
    archivos += [libdir + "/" + l for l in ("lib7240.so", "libplataforma7240.so", "libkalovet.so",
                                            "libkalovet_acceso.so", "libkalovet_acceso_qt.so")]
    archivos += ["include/7240.h", "include/kalovet.h", "include/acceso.h"]
    archivos += [libdir + "/pkgconfig/%s.pc" % n for n in MODULOS_PKG_CONFIG]
    archivos += [libdir + "/cmake/Kalovet/" + n for n in ("KalovetConfig.cmake", "KalovetConfigVersion.cmake",
                                                          "KalovetObjetivos.cmake")]
    archivos += ["lib/python3/dist-packages/kalovet/" + n for n in ("__init__.py", "_rutas.py")]
    archivos += ["share/kalovet/plantillas/" + n for n in (
        "plantilla-consola/CMakeLists.txt", "plantilla-consola/control.c",
        "plantilla-qt/CMakeLists.txt", "plantilla-qt/main.cpp", "plantilla-python/deposito.py")]
    archivos += ["share/doc/kalovet/programar.md"]
    archivos += ["share/applications/%s.desktop" % p for p in PROGRAMAS]
    archivos += ["share/icons/hicolor/32x32/apps/%s.png" % p for p in PROGRAMAS]
    return archivos


def comprobar_arbol(prefijo, libdir):
    for relativo in arbol_esperado(libdir):
        ruta = os.path.join(prefijo, relativo)
        comprobar(os.path.exists(ruta), "not installed: " + relativo)
        if relativo.startswith("bin/"):
            comprobar(os.access(ruta, os.X_OK), "not executable: " + relativo)
        if relativo.endswith(".png"):
            with open(ruta, "rb") as f:
                cabecera = f.read(24)
            comprobar(cabecera[:8] == b"\x89PNG\r\n\x1a\n" and cabecera[12:16] == b"IHDR",
                      "not a PNG picture: " + relativo)
            comprobar(struct.unpack(">II", cabecera[16:24]) == (32, 32), "icon not 32 x 32: " + relativo)


def es_elf(ruta):
    if os.path.islink(ruta) or not os.path.isfile(ruta):
        return False
    with open(ruta, "rb") as f:
        return f.read(4) == b"\x7fELF"


BIBLIOTECAS_DEL_KIT = ("lib7240.so.1", "libplataforma7240.so.1", "libkalovet.so", "libkalovet_acceso.so.1")


def seccion_dinamica(ruta):
    """The RUNPATH and RPATH entries of an ELF file (an empty entry, which
    the loader reads as the current folder, as "") and the libraries it needs."""
    rc, salida, err = correr(["readelf", "-d", "-W", ruta])
    comprobar(rc == 0, "readelf %s: %s" % (ruta, err))
    entradas = []
    for m in re.finditer(r"\((?:RUNPATH|RPATH)\)\s+Library r(?:un)?path: \[([^\]]*)\]", salida):
        entradas += m.group(1).split(":")
    necesarias = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]*)\]", salida)
    return entradas, necesarias


def comprobar_elf(prefijo, libdir, prohibidas):
    """Every ELF file of the tree searches only folders relative to itself,
    inside the tree; those that need a library of the kit (and the programs
    that load libkalovet.so) search the libraries' folder."""
    elfs = []
    for carpeta, _, archivos in os.walk(prefijo):
        elfs += [os.path.join(carpeta, a) for a in archivos if es_elf(os.path.join(carpeta, a))]
    comprobar(len(elfs) >= 6, "ELF files in the tree: %s" % elfs)
    for elf in sorted(elfs):
        entradas, necesarias = seccion_dinamica(elf)
        relativo = os.path.relpath(elf, prefijo)
        for e in entradas:
            for p in prohibidas:
                comprobar(p not in e, "%s searches the build tree: %s" % (relativo, e))
            comprobar(e != "", "%s searches the current folder (an empty entry): %s" % (relativo, entradas))
            comprobar(e.startswith("$ORIGIN"), "%s searches a fixed folder: %s" % (relativo, e))
            real = os.path.normpath(e.replace("$ORIGIN", os.path.dirname(elf), 1))
            comprobar(real == prefijo or real.startswith(prefijo + os.sep),
                      "%s searches outside the installation: %s" % (relativo, e))
        if any(n in BIBLIOTECAS_DEL_KIT for n in necesarias):
            reales = [os.path.normpath(e.replace("$ORIGIN", os.path.dirname(elf), 1)) for e in entradas]
            comprobar(os.path.join(prefijo, libdir) in reales,
                      "%s does not search %s: %s" % (relativo, libdir, entradas))
        print("   %-40s %s" % (relativo, ":".join(entradas) or "(no search path)"))


def comprobar_escritorio(prefijo, bindir_instalado):
    """Each desktop entry is valid and starts the installed program."""
    for p in PROGRAMAS:
        entrada = os.path.join(prefijo, "share/applications/%s.desktop" % p)
        rc, salida, err = correr(["desktop-file-validate", entrada])
        comprobar(rc == 0 and not salida.strip(), "desktop-file-validate %s: %s%s" % (p, salida, err))
        with open(entrada, encoding="utf-8") as f:
            texto = f.read()
        ordenes = re.findall(r"^Exec=(.*)$", texto, re.M)
        comprobar(ordenes, "%s.desktop has no Exec" % p)
        for orden in ordenes:
            comprobar(orden.split()[-1] == bindir_instalado + "/" + p,
                      "%s.desktop starts %s, not the installed program" % (p, orden))
        comprobar(re.search(r"^Icon=%s$" % p, texto, re.M), "%s.desktop names another icon" % p)


# -- the installed programs ---------------------------------------------------

def puerto_abierto():
    try:
        with socket.create_connection(("127.0.0.1", PUERTO), timeout=0.5):
            return True
    except OSError:
        return False


def escucha(pid):
    """Whether process pid holds the socket listening on port 1024."""
    inodos = set()
    for tabla in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(tabla) as f:
                for linea in f.read().splitlines()[1:]:
                    campos = linea.split()
                    if campos[1].endswith(":%04X" % PUERTO) and campos[3] == "0A":  # LISTEN
                        inodos.add(campos[9])
        except OSError:
            pass
    carpeta = "/proc/%d/fd" % pid
    try:
        enlaces = {os.readlink(os.path.join(carpeta, fd)) for fd in os.listdir(carpeta)}
    except OSError:
        return False
    return any("socket:[%s]" % i in enlaces for i in inodos)


def intercambio(mensaje, esperados, segundos=5):
    """Sends one message to port 1024 and reads the reply up to its length."""
    with socket.create_connection(("127.0.0.1", PUERTO), timeout=segundos) as s:
        s.sendall(mensaje.encode())
        recibido = b""
        limite = time.monotonic() + segundos
        while len(recibido) < esperados and time.monotonic() < limite:
            s.settimeout(max(0.01, limite - time.monotonic()))
            try:
                trozo = s.recv(4096)
            except socket.timeout:
                break
            if not trozo:
                break
            recibido += trozo
    return recibido.decode(errors="replace")


def leer_registro(ruta):
    """The registry file's values: {(key, name): data}."""
    valores = {}
    clave = None
    with open(ruta, encoding="utf-8") as f:
        for linea in f.read().split("\n"):
            if linea.startswith("["):
                clave = linea[1:-1]
            elif linea and clave:
                m = re.fullmatch(r'(@|"(?:[^"\\]|\\.)*")=("(?:[^"\\]|\\.)*"|.*)', linea)
                if m:
                    nombre = "" if m.group(1) == "@" else m.group(1)[1:-1]
                    dato = m.group(2)
                    if dato.startswith('"'):
                        dato = dato[1:-1].replace('\\"', '"').replace("\\\\", "\\")
                    valores[(clave, nombre)] = dato
    return valores


def clientes_instalados(prefijo, entorno, tmp):
    """deposito and testkalovet of the tree load their libraries from it."""
    paso("testkalovet: libkalovet.so found by the access library's dlopen through its RUNPATH")
    cerrado = socket.socket()
    cerrado.bind(("127.0.0.1", 0))
    puerto_cerrado = cerrado.getsockname()[1]
    cerrado.close()
    rc, out, err = correr([os.path.join(prefijo, "bin", "testkalovet")], 30,
                          env=dict(entorno, TARJETA7240="virtual", KALOVET_RESPUESTAS="Si",
                                   KALOVET_HOST="127.0.0.1:%d" % puerto_cerrado))
    texto = out + err
    comprobar(rc == 1 and "No puedo conectar -> OK" in texto and "No encuentro" not in texto,
              "testkalovet with the simulator unreachable: status %d\n%s" % (rc, texto))

    paso("deposito: lib7240.so and libplataforma7240.so from the tree")
    rc, out, err = correr([os.path.join(prefijo, "bin", "deposito")], 30,
                          env=dict(entorno, TARJETA7240_NODO=os.path.join(tmp, "sin-nodo")))
    comprobar(rc == 1 and err.strip().endswith("Unable to open VxD, Error code: 2"),
              "deposito without the card driver: status %d\n%s%s" % (rc, out, err))


def entorno_limpio(**mas):
    """The environment of the programs run here: none of the kit's settings
    nor a library path, Qt's offscreen platform."""
    entorno = {k: v for k, v in os.environ.items()
               if k not in ("LD_LIBRARY_PATH", "TARJETA7240", "TARJETA7240_NODO", "KALOVET_SERVICIOS_DBUS",
                            "KALOVET_HOST", "KALOVET_RESPUESTAS", "KALOVET_REGISTRO")}
    entorno.update(QT_QPA_PLATFORM="offscreen", **mas)
    return entorno


def programas_instalados(prefijo, libdir, tmp):
    import dbus

    kalovet = os.path.join(prefijo, "bin", "kalovet")
    registro = os.path.join(tmp, "registro.reg")
    servicios = os.path.join(os.environ["XDG_DATA_HOME"], "dbus-1", "services")
    entorno = entorno_limpio(KALOVET_REGISTRO=registro)

    bus = dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])
    daemon = dbus.Interface(bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus"),
                            "org.freedesktop.DBus")

    def dueno():
        try:
            return int(daemon.GetConnectionUnixProcessID(NOMBRE_BUS))
        except dbus.DBusException:
            return 0

    def crear():
        """An automation object through the class factory (the bus starts the
        server if no one owns its name)."""
        fabrica = dbus.Interface(bus.get_object(NOMBRE_BUS, RUTA_BUS, introspect=False), "kalovet.IClassFactory")
        return bus.get_object(NOMBRE_BUS, fabrica.CreateInstance(IID_IAUTOKALOVET, timeout=20), introspect=False)

    def consulta(objeto):
        return str(objeto.ConsultaStr(dbus_interface="kalovet.IAutoKalovet", timeout=20))

    def soltar(objeto):
        objeto.Release(dbus_interface="kalovet.IUnknown", timeout=20)

    procesos = []
    try:
        paso("installed kalovet, first ordinary run")
        # Port 1024 is shared with every other simulator on this machine
        # (CTest's lock covers only this test run): wait for it, and start
        # again while another program takes it first.
        salida = open(os.path.join(tmp, "kalovet.log"), "w")
        limite = time.monotonic() + 150
        while True:
            comprobar(esperar(lambda: not puerto_abierto(), max(0, limite - time.monotonic())),
                      "port %d is taken by another program" % PUERTO)
            p = subprocess.Popen([kalovet], env=entorno, stdout=salida, stderr=subprocess.STDOUT, cwd=tmp)
            procesos.append(p)
            if esperar(lambda: p.poll() is not None or escucha(p.pid), 20) and p.poll() is None:
                break
            comprobar(p.poll() is None, "the installed kalovet ended with status %s" % p.poll())
            p.terminate()
            p.wait(10)
            comprobar(time.monotonic() < limite, "the installed kalovet did not get port %d" % PUERTO)
            print("   port %d was taken by another program; starting again" % PUERTO)
        respuesta = intercambio("lectura", len(ESTADO_INICIAL))
        comprobar(respuesta == ESTADO_INICIAL, "reply to lectura: %r" % respuesta)
        print("   lectura -> %d characters" % len(respuesta))

        paso("C client built through pkg-config kalovet, against the installed kalovet")
        rc, out, err = correr([os.path.join(tmp, "cliente")], 30,
                              env=dict(entorno, LD_LIBRARY_PATH=os.path.join(prefijo, libdir)))
        comprobar(rc == 0 and out.strip() == ESTADO_INICIAL, "client: status %d, %r %r" % (rc, out, err))

        paso("registration from the prefix: registry file and activation file")
        comprobar(esperar(lambda: dueno() == p.pid, 20), "the installed kalovet did not take its bus name")
        orden = kalovet + " /Automation"
        comprobar(os.path.exists(registro), "kalovet wrote no registry file")
        valores = leer_registro(registro)
        servidor = valores.get(("HKEY_CLASSES_ROOT\\CLSID\\%s\\LocalServer32" % CLSID, ""))
        comprobar(servidor == orden, "LocalServer32 is %r, not %r" % (servidor, orden))
        archivo_activacion = os.path.join(servicios, NOMBRE_BUS + ".service")
        comprobar(os.path.exists(archivo_activacion), "kalovet wrote no activation file")
        with open(archivo_activacion, encoding="utf-8") as f:
            activacion = f.read()
        comprobar("\nExec=%s\n" % orden in activacion, "activation file: %r" % activacion)
        objeto = crear()
        respuesta = consulta(objeto)
        soltar(objeto)
        comprobar(respuesta == ESTADO_INICIAL, "ConsultaStr: %r" % respuesta)

        clientes_instalados(prefijo, entorno, tmp)
        paso("deposito on the virtual card starts and stays up")
        d = subprocess.Popen([os.path.join(prefijo, "bin", "deposito")], env=dict(entorno, TARJETA7240="virtual"),
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        procesos.append(d)
        if esperar(lambda: d.poll() is not None, 2):
            raise Fallo("deposito on the virtual card ended: status %s\n%s" % (d.poll(), d.stderr.read()))

        paso("the bus starts the installed kalovet for a client")
        p.terminate()
        comprobar(p.wait(10) is not None, "kalovet did not end")
        comprobar(esperar(lambda: dueno() == 0, 10), "the bus name outlived the simulator")
        daemon.UpdateActivationEnvironment({"KALOVET_REGISTRO": registro, "QT_QPA_PLATFORM": "offscreen",
                                            "KALOVET_RESPUESTAS": ""})
        objeto = crear()
        pid = dueno()
        comprobar(pid != 0, "no server on the bus")
        exe = os.readlink("/proc/%d/exe" % pid)
        comprobar(exe == kalovet, "the bus started %s" % exe)
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            argumentos = f.read().split(b"\0")
        comprobar(argumentos[:2] == [kalovet.encode(), b"/Automation"], "started as %r" % argumentos)
        respuesta = consulta(objeto)
        comprobar(respuesta == ESTADO_INICIAL, "ConsultaStr of the started server: %r" % respuesta)
        soltar(objeto)
        comprobar(esperar(lambda: dueno() == 0, 10), "the started server did not end after its last object")
        print("   started %s /Automation, ended after its last object" % exe)
    finally:
        for q in procesos:
            if q.poll() is None:
                q.kill()
                q.wait(10)
        pid = dueno()
        if pid:
            os.kill(pid, signal.SIGKILL)
        bus.close()


# -- the two modes ------------------------------------------------------------

def prefijo_temporal(construccion, fuente, cc):
    tmp = os.environ["KALOVET_INSTALACION_TMP"]
    prefijo = os.path.join(tmp, "prefijo")

    paso("cmake --install " + construccion + " --prefix " + prefijo)
    rc, out, err = correr(["cmake", "--install", construccion, "--prefix", prefijo], 120)
    comprobar(rc == 0, "cmake --install: %s%s" % (out, err))
    libs = [os.path.join(c, "lib7240.so") for c, _, a in os.walk(prefijo) if "lib7240.so" in a]
    comprobar(len(libs) == 1, "lib7240.so installed %d times" % len(libs))
    libdir = os.path.relpath(os.path.dirname(libs[0]), prefijo)

    paso("installed tree")
    comprobar_arbol(prefijo, libdir)
    paso("search paths of the installed ELF files")
    comprobar_elf(prefijo, libdir, [os.path.realpath(construccion), os.path.realpath(fuente)])
    paso("desktop entries")
    comprobar_escritorio(prefijo, os.path.join(prefijo, "bin"))

    paso("pkg-config files of the prefix")
    pc = dict(os.environ, PKG_CONFIG_PATH=os.path.join(prefijo, libdir, "pkgconfig"))
    for modulo in MODULOS_PKG_CONFIG:
        rc, out, err = correr(["pkg-config", "--variable=libdir", modulo], env=pc)
        comprobar(rc == 0 and os.path.realpath(out.strip()) == os.path.join(prefijo, libdir),
                  "pkg-config %s: libdir %r %s" % (modulo, out, err))
    rc, out, err = correr(["pkg-config", "--cflags", "--libs", "kalovet"], env=pc)
    comprobar(rc == 0, "pkg-config kalovet: " + err)
    rc, out, err = correr([cc, "-std=c11", "-Wall", "-Wextra", "-Werror", "-o", os.path.join(tmp, "cliente"),
                           os.path.join(fuente, "tests/instalacion/cliente.c")] + out.split(), 60)
    comprobar(rc == 0, "building the client program: " + out + err)

    paso("the card library from the prefix, from a C program (tests/tarjeta/instalada)")
    rc, out, err = correr(["sh", os.path.join(fuente, "tests/tarjeta/instalada/instalada.sh"),
                           construccion, fuente, cc, prefijo], 120)
    print(out, end="")
    comprobar(rc == 0, "instalada.sh on the prefix: " + err)

    programas_instalados(prefijo, libdir, tmp)


def paquete(construccion):
    with tempfile.TemporaryDirectory(prefix="kalovet_paquete_") as tmp:
        paso("cpack -G DEB")
        rc, out, err = correr(["cpack", "--config", os.path.join(construccion, "CPackConfig.cmake"),
                               "-G", "DEB", "-B", tmp], 500, cwd=construccion)
        comprobar(rc == 0, "cpack: %s%s" % (out, err))
        debs = [a for a in os.listdir(tmp) if a.endswith(".deb")]
        comprobar(len(debs) == 1 and debs[0].startswith("kalovet_"), "packages made: %s" % debs)
        deb = os.path.join(tmp, debs[0])
        print("   " + debs[0])

        rc, campos, err = correr(["dpkg-deb", "-I", deb])
        comprobar(rc == 0, "dpkg-deb -I: " + err)
        print(campos, end="")
        depende = re.search(r"^ Depends: (.*)$", campos, re.M)
        comprobar(depende, "no Depends field")
        paquetes = [p.strip().split(" ")[0] for p in re.split(r"[,|]", depende.group(1))]
        for necesario in ("libc6", "libstdc++6", "libqt6core6", "libqt6gui6", "libqt6widgets6",
                          "libqt6network6", "libdbus-1-3", "dbus"):
            comprobar(necesario in paquetes, "Depends lacks %s: %s" % (necesario, depende.group(1)))
        comprobar("kalovet" not in paquetes, "the package depends on itself")
        comprobar(re.search(r"^ Package: kalovet$", campos, re.M), "package name")

        rc, lista, err = correr(["dpkg-deb", "-c", deb])
        comprobar(rc == 0, "dpkg-deb -c: " + err)
        print(lista, end="")
        contenido = {linea.split()[5].lstrip(".") for linea in lista.splitlines() if len(linea.split()) >= 6}
        libdir = "lib"
        for relativo in arbol_esperado(libdir):
            comprobar("/usr/" + relativo in contenido, "not in the package: /usr/" + relativo)

        raiz = os.path.join(tmp, "raiz")
        rc, out, err = correr(["dpkg-deb", "-x", deb, raiz])
        comprobar(rc == 0, "dpkg-deb -x: " + err)
        usr = os.path.join(raiz, "usr")
        paso("search paths of the packaged ELF files")
        comprobar_elf(usr, libdir, [os.path.realpath(construccion)])
        paso("desktop entries of the package")
        comprobar_escritorio(usr, "/usr/bin")
        # The package's programs, stripped, run from where they were unpacked.
        clientes_instalados(usr, entorno_limpio(KALOVET_REGISTRO=os.path.join(tmp, "registro.reg")), tmp)

        paso("the package's Python package loads the package's access library")
        rc, out, err = correr([sys.executable, "-c", "import kalovet; print(kalovet.biblioteca()._name)"], 30,
                              env=entorno_limpio(PYTHONPATH=os.path.join(usr, "lib/python3/dist-packages"),
                                                 TARJETA7240="virtual"))
        comprobar(rc == 0 and os.path.realpath(out.strip())
                  == os.path.realpath(os.path.join(usr, libdir, "libkalovet_acceso.so.1")),
                  "kalovet from the package: status %d, %r %r" % (rc, out, err))
        print("   " + out.strip())


def main():
    modo = sys.argv[1] if len(sys.argv) > 1 else ""
    try:
        if modo == "paquete" and len(sys.argv) == 3:
            paquete(os.path.realpath(sys.argv[2]))
        elif modo == "prefijo" and len(sys.argv) == 5 and "KALOVET_INSTALACION_TMP" in os.environ:
            prefijo_temporal(os.path.realpath(sys.argv[2]), os.path.realpath(sys.argv[3]), sys.argv[4])
        elif modo == "prefijo" and len(sys.argv) == 5:
            # A temporary folder of the test's own, and a private session bus
            # that reads its activation files from a folder inside it.
            tmp = os.path.realpath(tempfile.mkdtemp(prefix="kalovet_instalacion_"))
            try:
                os.makedirs(os.path.join(tmp, "datos", "dbus-1", "services"))
                entorno = dict(os.environ, KALOVET_INSTALACION_TMP=tmp, XDG_DATA_HOME=os.path.join(tmp, "datos"))
                # Its own process group, so that a run over its time is
                # ended whole: the bus and every program started in it.
                dentro = subprocess.Popen(["dbus-run-session", "--", sys.executable] + sys.argv,
                                          env=entorno, start_new_session=True)
                try:
                    return dentro.wait(240)
                except subprocess.TimeoutExpired:
                    os.killpg(dentro.pid, signal.SIGKILL)
                    dentro.wait()
                    print("FAILED: the test did not end within 240 s")
                    return 1
            finally:
                shutil.rmtree(tmp, ignore_errors=True)
        else:
            print(__doc__)
            return 2
    except Fallo as e:
        print("FAILED:", e)
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
