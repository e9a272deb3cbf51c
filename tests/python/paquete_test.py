#!/usr/bin/python3
"""The Python package kalovet as a student uses it, from an installed kit.

    paquete_test.py PREFIJO KALOVET

PREFIJO holds the installed kit; PYTHONPATH names its
lib/python3/dist-packages (as the guide tells students). Run with
TARJETA7240=virtual under a private session bus.

  - EnLaTarjetaVirtual: card mode on the virtual card in this process; its
    inputs are set and its outputs read back through tarjeta_virtual.h's
    functions (libplataforma7240.so), and the errors that name the card
    library's codes.
  - ContraKalovet: the real simulator KALOVET on a virtual X screen: outputs
    written through the package show on the panel's lamps (a picture of the
    window), inputs clicked on the panel are read through the package, and
    leaving the "with" block switches everything off; the installed example
    controller (plantilla-python/deposito.py) drives the pump until Ctrl-C.
  - Planta: the tank plant inside the simulator (kalovet /Planta:deposito):
    pump on, the level rises; pump off, it stops. Skipped while KALOVET has
    no plant.
"""
import ctypes
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import time
import unittest

PREFIJO = os.path.realpath(sys.argv.pop(1))
KALOVET = os.path.realpath(sys.argv.pop(1))

import kalovet  # noqa: E402  (from PYTHONPATH, the installed package)
from kalovet import ErrorTarjeta, Tarjeta  # noqa: E402

VALVULA, BOMBA, CALENTADOR = 1, 2, 4


def esperar(condicion, segundos):
    limite = time.monotonic() + segundos
    while time.monotonic() < limite:
        if condicion():
            return True
        time.sleep(0.05)
    return condicion()


def puerto_abierto(puerto=1024):
    try:
        with socket.create_connection(("127.0.0.1", puerto), timeout=0.5):
            return True
    except OSError:
        return False


class ElPaqueteInstalado(unittest.TestCase):
    def test_viene_del_prefijo_y_carga_su_biblioteca(self):
        self.assertTrue(kalovet.__file__.startswith(PREFIJO + os.sep), kalovet.__file__)
        ruta = os.path.realpath(kalovet.biblioteca()._name)
        self.assertTrue(ruta.startswith(os.path.join(PREFIJO, "lib") + os.sep), ruta)

    def test_codigos_de_7240_h(self):
        with open(os.path.join(PREFIJO, "include", "7240.h")) as f:
            texto = f.read()
        enum = re.search(r"enum\s*\{([^}]*ERR_None[^}]*)\}", texto).group(1)
        codigos = {int(v): n for n, v in re.findall(r"(ERR_\w+)\s*=\s*(\d+)", enum)}
        self.assertEqual(kalovet.CODIGOS, codigos)


class EnLaTarjetaVirtual(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        kalovet.biblioteca()  # loads lib7240.so and, beneath it, the platform with the virtual card
        cls.virtual = ctypes.CDLL(os.path.join(PREFIJO, "lib", "libplataforma7240.so.1"))

    def setUp(self):
        self.virtual.tarjeta_virtual_reiniciar()

    def leer_do(self):
        palabra = ctypes.c_uint16(0)
        self.assertEqual(self.virtual.tarjeta_virtual_leer_DO(0, ctypes.byref(palabra)), 0)
        return palabra.value

    def leer_da(self, canal):
        valor = ctypes.c_uint16(0)
        self.assertEqual(self.virtual.tarjeta_virtual_leer_DA(0, canal, ctypes.byref(valor)), 0)
        return valor.value

    def test_entradas_y_salidas(self):
        self.virtual.tarjeta_virtual_fijar_DI(0, ctypes.c_uint16(0x1001))
        self.virtual.tarjeta_virtual_fijar_voltios(0, 3, ctypes.c_double(2.5))
        t = Tarjeta(modo="tarjeta")
        self.assertFalse(t.simulador)
        self.assertEqual(t.di(), 0x1001)
        self.assertEqual([t.di_canal(c) for c in (0, 1, 12, 15)], [1, 0, 1, 0])
        t.do(0x6355)
        self.assertEqual(self.leer_do(), 0x6355)
        t.da(1, 2048)
        t.da_voltios(0, 1.25)
        self.assertEqual((self.leer_da(0), self.leer_da(1)), (1024, 2048))
        self.assertEqual(t.ad(3), 3072)  # 2.5 V in -5..+5 V
        self.assertEqual(t.ad(3, rango=5), 2048)  # 0..5 V
        self.assertAlmostEqual(t.ad_voltios(3), 2.5, places=2)
        self.assertEqual(t.ad(0), 2048)  # 0 V
        t.cerrar()
        self.assertEqual((self.leer_do(), self.leer_da(0), self.leer_da(1)), (0, 0, 0))

    def test_errores_con_el_codigo_de_la_biblioteca(self):
        t = Tarjeta(modo="tarjeta")
        casos = [
            ("DI channel 16", lambda: t.di_canal(16), 12, "ERR_DI_Channel (12)"),
            ("DI channel -1", lambda: t.di_canal(-1), 12, "ERR_DI_Channel (12)"),
            ("DA channel 2", lambda: t.da(2, 0), 11, "ERR_DA_Channel (11)"),
            ("AD channel 16", lambda: t.ad(16), 10, "ERR_AD_Channel (10)"),
            ("card 5", lambda: Tarjeta(modo="tarjeta", tarjeta=5), 34, "ERR_Card_Not_Found (34)"),
        ]
        for caso, llamada, codigo, texto in casos:
            with self.subTest(caso):
                with self.assertRaises(ErrorTarjeta) as e:
                    llamada()
                self.assertEqual(e.exception.codigo, codigo)
                self.assertTrue(str(e.exception).startswith(texto), str(e.exception))
        self.assertEqual(self.leer_do(), 0)

    def test_argumentos_que_no_valen(self):
        t = Tarjeta(modo="tarjeta")
        casos = [
            ("DO above 16 bits", lambda: t.do(0x10000), ValueError),
            ("DO negative", lambda: t.do(-1), ValueError),
            ("DO not an integer", lambda: t.do(1.0), TypeError),
            ("DO a bool", lambda: t.do(True), TypeError),
            ("DA code 4096", lambda: t.da(0, 4096), ValueError),
            ("DA volts above 5", lambda: t.da_voltios(0, 5.01), ValueError),
            ("AD range 9", lambda: t.ad(0, rango=9), ValueError),
            ("mode", lambda: Tarjeta(modo="Simulador"), ValueError),
        ]
        for caso, llamada, excepcion in casos:
            with self.subTest(caso):
                self.assertRaises(excepcion, llamada)
        t.do(0x0F)
        self.assertEqual(self.leer_do(), 0x0F)  # nothing refused reached the card

    def test_with_apaga_todo_tambien_con_una_excepcion(self):
        with self.assertRaises(RuntimeError):
            with Tarjeta(modo="tarjeta") as t:
                t.do(0xFFFF)
                t.da(0, 4095)
                t.da(1, 100)
                self.assertEqual(self.leer_do(), 0xFFFF)
                raise RuntimeError("the student's program fails")
        self.assertEqual((self.leer_do(), self.leer_da(0), self.leer_da(1)), (0, 0, 0))
        t.cerrar()  # a second close does nothing
        self.assertEqual(self.leer_do(), 0)


# -- the real simulator --------------------------------------------------------

class Pantalla:
    """A virtual X screen of its own; every wait bounded."""

    def __init__(self):
        lectura, escritura = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(escritura), "-noreset", "-screen", "0",
                                      "1024x768x24", "-nolisten", "tcp"], pass_fds=(escritura,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(escritura)
        numero = b""
        limite = time.monotonic() + 10
        while not numero.endswith(b"\n") and time.monotonic() < limite:
            listos, _, _ = select.select([lectura], [], [], 0.2)
            if listos:
                trozo = os.read(lectura, 16)
                if not trozo:
                    break
                numero += trozo
        os.close(lectura)
        if not numero.endswith(b"\n"):
            self.cerrar()
            raise RuntimeError("Xvfb gave no display number")
        self.display = ":" + numero.decode().strip()

    def herramienta(self, *orden):
        r = subprocess.run(list(orden), capture_output=True, timeout=20, env=dict(os.environ, DISPLAY=self.display))
        return r.stdout if r.returncode == 0 else None

    def ventana(self, patron, segundos=20):
        encontrada = []

        def buscar():
            salida = self.herramienta("xdotool", "search", "--onlyvisible", "--name", patron)
            if salida and salida.split():
                encontrada.append(salida.split()[0].decode())
            return bool(encontrada)
        return encontrada[0] if esperar(buscar, segundos) else None

    def pulsar(self, ventana, x, y):
        return self.herramienta("xdotool", "mousemove", "--sync", "--window", ventana, str(x), str(y),
                                "click", "1") is not None

    def imagen(self, ventana):
        """(width, height, RGB bytes) of a picture of the window, or None."""
        datos = self.herramienta("import", "-window", ventana, "-depth", "8", "ppm:-")
        if not datos:
            return None
        m = re.match(rb"P6\s+(?:#[^\n]*\s+)*(\d+)\s+(\d+)\s+(\d+)\s", datos)
        if not m:
            return None
        ancho, alto = int(m.group(1)), int(m.group(2))
        return ancho, alto, datos[m.end():m.end() + ancho * alto * 3]

    def cerrar(self):
        if self.xvfb.poll() is None:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(5)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
                self.xvfb.wait()


ROJO, LIMA = (255, 0, 0), (0, 255, 0)


def filas_de_lamparas(imagen):
    """The panel's two rows of 16 lamps (centres at x = 266 - 16 n), output
    row first: for each, the y of a line through the middle of the lamps."""
    ancho, alto, rgb = imagen

    def color(x, y):
        i = (y * ancho + x) * 3
        return tuple(rgb[i:i + 3])

    if ancho <= 266:
        return []
    filas, dentro = [], False
    for y in range(alto - 1, -1, -1):  # from the bottom: outputs, then inputs
        todas = all(color(266 - 16 * n, y) in (ROJO, LIMA) for n in range(16))
        if todas and not dentro:
            filas.append(y - 4)  # a few lines above the lamp's lowest line
        dentro = todas
    return [(y, [1 if color(266 - 16 * n, y) == ROJO else 0 if color(266 - 16 * n, y) == LIMA else -1
                 for n in range(16)]) for y in filas]


def arrancar_kalovet(entorno, *argumentos):
    if not esperar(lambda: not puerto_abierto(), 120):
        raise RuntimeError("port 1024 is taken by another program")
    p = subprocess.Popen([KALOVET, *argumentos], env=entorno, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if not esperar(lambda: p.poll() is not None or puerto_abierto(), 20) or p.poll() is not None:
        p.kill()
        p.wait()
        raise RuntimeError("kalovet did not listen on port 1024")
    return p


def terminar(p):
    if p.poll() is None:
        p.terminate()
        try:
            p.wait(5)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()


def entorno_simulador(**mas):
    e = {k: v for k, v in os.environ.items() if k not in ("KALOVET_HOST", "KALOVET_MODO", "KALOVET_RESPUESTAS")}
    e.update(mas)
    return e


@unittest.skipUnless(all(shutil.which(h) for h in ("Xvfb", "xdotool", "import")), "needs Xvfb, xdotool and import")
class ContraKalovet(unittest.TestCase):
    def setUp(self):
        os.environ.pop("KALOVET_HOST", None)  # the package reaches 127.0.0.1:1024
        self.pantalla = Pantalla()
        self.kalovet = arrancar_kalovet(entorno_simulador(DISPLAY=self.pantalla.display, QT_QPA_PLATFORM="xcb"))
        self.panel = self.pantalla.ventana("^Kalovet v")
        self.assertTrue(self.panel, "no panel window")

    def tearDown(self):
        terminar(self.kalovet)
        self.pantalla.cerrar()

    def filas(self, esperadas=None, segundos=5):
        """The lamp rows (outputs, inputs) once the outputs are as expected."""
        vistas = []

        def leer():
            imagen = self.pantalla.imagen(self.panel)
            filas = filas_de_lamparas(imagen) if imagen else []
            vistas[:] = filas
            return len(filas) >= 2 and (esperadas is None or filas[0][1] == esperadas)
        esperar(leer, segundos)
        self.assertGreaterEqual(len(vistas), 2, "the panel's lamp rows were not found")
        return vistas

    def test_salidas_en_el_panel_y_entradas_del_panel(self):
        apagadas = [0] * 16
        _, entradas = self.filas(apagadas)
        y_entradas = entradas[0]
        self.assertEqual(entradas[1], [0] * 16)
        with Tarjeta(modo="simulador") as t:
            self.assertTrue(t.simulador)
            # Inputs as the simulator starts: all off, analog inputs at 0 V.
            self.assertEqual(t.di(), 0)
            self.assertEqual(t.ad(0), 2048)
            self.assertEqual(t.ad_voltios(1), 0.0)
            # Outputs: on the panel's lamps.
            patron = 0b1000_0000_0010_0101
            t.do(patron)
            salidas, _ = self.filas([(patron >> n) & 1 for n in range(16)])
            self.assertEqual(salidas[1], [(patron >> n) & 1 for n in range(16)])
            # Inputs clicked on the panel (lamps 3 and 12), read through the package.
            for n in (3, 12):
                self.assertTrue(self.pantalla.pulsar(self.panel, 266 - 16 * n, y_entradas))
            self.assertTrue(esperar(lambda: t.di() == (1 << 3) | (1 << 12), 5), t.di())
            self.assertEqual([t.di_canal(c) for c in (2, 3, 12)], [0, 1, 0 + 1])
            with self.assertRaises(ErrorTarjeta) as e:
                t.di_canal(16)
            self.assertEqual(str(e.exception).split(" en ")[0], "ERR_DI_Channel (12)")
        # Leaving the block: every output off, on the panel too.
        salidas, _ = self.filas(apagadas)
        self.assertEqual(salidas[1], apagadas)

    def test_el_controlador_de_ejemplo_hasta_ctrl_c(self):
        """plantilla-python/deposito.py, as installed: inputs at 0 V (50 °C,
        level 4000) give the pump alone; Ctrl-C switches everything off."""
        ejemplo = os.path.join(PREFIJO, "share/kalovet/plantillas/plantilla-python/deposito.py")
        p = subprocess.Popen([sys.executable, ejemplo], env=dict(os.environ, KALOVET_MODO="simulador"),
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        try:
            salidas, _ = self.filas([0, 1] + [0] * 14, 15)
            self.assertEqual(salidas[1], [0, 1] + [0] * 14)
            p.send_signal(signal.SIGINT)
            estado = p.wait(10)
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
        salida = p.stdout.read().decode()
        p.stdout.close()
        self.assertEqual(estado, 0, salida)
        self.assertEqual(salida, "Salidas apagadas. Fin.\n")
        salidas, _ = self.filas([0] * 16)
        self.assertEqual(salidas[1], [0] * 16)


def con_planta():
    """Whether KALOVET carries the tank plant: the text of its switch,
    "/Planta:deposito", is in the program."""
    with open(KALOVET, "rb") as f:
        return b"/Planta:deposito" in f.read()


@unittest.skipUnless(con_planta(), "kalovet has no tank plant yet (no /Planta:deposito switch in %s)" % KALOVET)
class Planta(unittest.TestCase):
    def setUp(self):
        os.environ.pop("KALOVET_HOST", None)
        self.kalovet = arrancar_kalovet(entorno_simulador(QT_QPA_PLATFORM="offscreen"), "/Planta:deposito")

    def tearDown(self):
        terminar(self.kalovet)

    def test_bomba_en_marcha_el_nivel_sube_y_parada_se_queda(self):
        with Tarjeta(modo="simulador") as t:
            nivel = lambda: t.ad(1) * 8000 / 4096  # noqa: E731
            t.do(0)
            antes = nivel()
            t.do(BOMBA)
            self.assertTrue(esperar(lambda: nivel() >= min(antes + 200, 7900), 15), (antes, nivel()))
            t.do(0)
            time.sleep(0.5)
            parada = nivel()
            time.sleep(1.5)
            self.assertLess(abs(nivel() - parada), 20, (parada, nivel()))  # valve closed: it stays


if __name__ == "__main__":
    unittest.main(verbosity=2)
