#!/usr/bin/python3
"""The mode question of libkalovet_acceso.so where a console program runs.

    consola.py PROGRAMA TESTKALOVET

PROGRAMA is pregunta_programa, a C program linked against the library. On a
pseudo-terminal the question is asked on the terminal: "S" (simulator; here a
listening socket stands for kalovet), "N" (card, the virtual one), "C" and the
end of input (Ctrl-D) end the program with status 0, other answers ask again.
Without a terminal the program ends at once with a message and status 1;
KALOVET_MODO answers ahead. No Qt is loaded into the console program.
TESTKALOVET, a Qt program linked against the library, on Qt's offscreen
platform (a screen nobody sees) and without scripted answers shows no box:
it asks on the terminal, or without one ends with the message and status 1.
"""
import os
import pty
import select
import signal
import socket
import subprocess
import sys
import time
import unittest

PROGRAMA = os.path.abspath(sys.argv.pop(1))
TESTKALOVET = os.path.abspath(sys.argv.pop(1))
PREGUNTA = b'pulsa "S" para usar el SIMULADOR, "N" para usar la TARJETA de adquisici\xc3\xb3n o "C" para cancelar'
SIN_PREGUNTA = ("Kalovet: no hay pantalla ni terminal donde preguntar si usar el SIMULADOR o la TARJETA; "
                "indica KALOVET_MODO=simulador o KALOVET_MODO=tarjeta")


def entorno(**mas):
    e = {k: v for k, v in os.environ.items() if k not in ("KALOVET_MODO", "KALOVET_HOST", "DISPLAY",
                                                         "WAYLAND_DISPLAY", "KALOVET_RESPUESTAS")}
    e.update(TARJETA7240="virtual", **mas)
    return e


class EnTerminal:
    """The program on a pseudo-terminal of its own; every wait bounded."""

    def __init__(self, env, programa=PROGRAMA):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                os.execve(programa, [programa], env)
            finally:
                os._exit(127)
        self.salida = b""

    def leer_hasta(self, texto, segundos=10):
        limite = time.monotonic() + segundos
        while texto not in self.salida and time.monotonic() < limite:
            listos, _, _ = select.select([self.fd], [], [], max(0.0, limite - time.monotonic()))
            if not listos:
                break
            try:
                trozo = os.read(self.fd, 4096)
            except OSError:  # the program ended and closed the terminal
                break
            if not trozo:
                break
            self.salida += trozo
        return texto in self.salida

    def escribir(self, texto):
        os.write(self.fd, texto)

    def fin(self, segundos=10):
        """The exit status; the program is killed if it has not ended in time."""
        limite = time.monotonic() + segundos
        while time.monotonic() < limite:
            self.leer_hasta(b"\0", 0.1)  # drain, so that the program never blocks on output
            pid, estado = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                os.close(self.fd)
                return os.waitstatus_to_exitcode(estado)
        os.kill(self.pid, signal.SIGKILL)
        os.waitpid(self.pid, 0)
        os.close(self.fd)
        return None


class Consola(unittest.TestCase):
    def setUp(self):
        # A listening socket stands for the simulator: kalovet_usar only connects.
        self.simulador = socket.socket()
        self.simulador.bind(("127.0.0.1", 0))
        self.simulador.listen(4)
        self.host = "127.0.0.1:%d" % self.simulador.getsockname()[1]

    def tearDown(self):
        self.simulador.close()

    def preguntar(self, respuestas, **mas):
        t = EnTerminal(entorno(KALOVET_HOST=self.host, **mas))
        self.assertTrue(t.leer_hasta(PREGUNTA), t.salida)
        for r in respuestas:
            t.escribir(r)
        return t

    def test_s_n_c_y_fin_de_la_entrada(self):
        casos = [
            # answers typed, exit status, mode line (None: the program ended in the question)
            ("S", [b"S\nsigue\n"], 0, b"modo=1 inicial=0 qt=0"),
            ("N", [b"n\nsigue\n"], 0, b"modo=0 inicial=0 qt=0"),
            ("C", [b"C\n"], 0, None),
            ("end of input", [b"\x04"], 0, None),
        ]
        for caso, respuestas, estado, modo in casos:
            with self.subTest(caso):
                t = self.preguntar(respuestas)
                if modo is not None:
                    self.assertTrue(t.leer_hasta(b"resto=sigue"), t.salida)
                    self.assertIn(modo, t.salida)
                self.assertEqual(t.fin(), estado, t.salida)
                if modo is None:
                    self.assertNotIn(b"modo=", t.salida)
                self.assertEqual(t.salida.count(PREGUNTA), 1, t.salida)

    def test_otra_respuesta_pregunta_otra_vez_y_cinco_terminan(self):
        t = self.preguntar([b"si\n", b"x\n"])
        limite = time.monotonic() + 5
        while t.salida.count(PREGUNTA) < 3 and time.monotonic() < limite:
            t.leer_hasta(b"\0", 0.1)
        self.assertEqual(t.salida.count(PREGUNTA), 3, t.salida)  # asked again after each
        t.escribir(b"N\nsigue\n")
        self.assertTrue(t.leer_hasta(b"resto=sigue"), t.salida)
        self.assertIn(b"modo=0", t.salida)
        self.assertEqual(t.fin(), 0)

        t = self.preguntar([b"a\nb\nc c\nd\ne\n"])
        self.assertEqual(t.fin(), 1, t.salida)
        self.assertEqual(t.salida.count(PREGUNTA), 5, t.salida)
        self.assertIn(b"Kalovet: no entiendo la respuesta; el programa termina", t.salida)
        self.assertNotIn(b"modo=", t.salida)

    def test_el_simulador_que_no_responde_termina_con_1(self):
        self.simulador.close()  # nobody listens on that port any more
        t = self.preguntar([b"S\n"])
        self.assertEqual(t.fin(), 1, t.salida)
        self.assertIn(b"No puedo conectar", t.salida)

    def test_sin_terminal(self):
        casos = [
            # environment, exit status, standard output holds, standard error is
            ({}, 1, "", SIN_PREGUNTA + "\n"),
            ({"KALOVET_MODO": "tarjeta"}, 0, "modo=0 inicial=0 qt=0", ""),
            ({"KALOVET_MODO": "simulador"}, 0, "modo=1 inicial=0 qt=0", ""),
            ({"KALOVET_MODO": "otro"}, 1, "",
             'Kalovet: KALOVET_MODO="otro" no vale; usa KALOVET_MODO=simulador o KALOVET_MODO=tarjeta\n'),
        ]
        for mas, estado, salida, errores in casos:
            with self.subTest(str(mas)):
                r = subprocess.run([PROGRAMA], input="", capture_output=True, text=True, timeout=20,
                                   env=entorno(KALOVET_HOST=self.host, **mas))
                self.assertEqual(r.returncode, estado, r)
                self.assertIn(salida, r.stdout)
                self.assertEqual(r.stderr, errores)
                if not salida:
                    self.assertEqual(r.stdout, "")

    def test_en_terminal_kalovet_modo_no_pregunta(self):
        t = EnTerminal(entorno(KALOVET_HOST=self.host, KALOVET_MODO="simulador"))
        self.assertTrue(t.leer_hasta(b"modo=1 inicial=0 qt=0"), t.salida)
        t.escribir(b"\n")
        self.assertEqual(t.fin(), 0)
        self.assertNotIn(PREGUNTA, t.salida)

    def test_programa_qt_en_una_pantalla_que_nadie_ve(self):
        qt = dict(QT_QPA_PLATFORM="offscreen", KALOVET_HOST=self.host)
        r = subprocess.run([TESTKALOVET], input="", capture_output=True, text=True, timeout=30, env=entorno(**qt))
        self.assertEqual(r.returncode, 1, r)
        self.assertIn(SIN_PREGUNTA, r.stderr)
        self.assertNotIn("[caja]", r.stderr)

        t = EnTerminal(entorno(**qt), TESTKALOVET)
        self.assertTrue(t.leer_hasta(PREGUNTA), t.salida)
        t.escribir(b"c\n")
        self.assertEqual(t.fin(), 0, t.salida)


if __name__ == "__main__":
    unittest.main(verbosity=2)
