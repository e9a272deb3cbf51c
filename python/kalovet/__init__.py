"""kalovet: la capa de acceso del kit Kalovet desde Python.

El mismo programa de control funciona con la tarjeta de adquisición 7240 o
con el simulador kalovet, a través de la biblioteca instalada
libkalovet_acceso.so (la de acceso.h):

    import time
    from kalovet import Tarjeta

    with Tarjeta() as t:                  # pregunta SIMULADOR o TARJETA
        while True:
            temperatura = t.ad(0) * 100 / 4096
            t.do(0b010 if temperatura < 30 else 0)
            time.sleep(0.5)

Tarjeta(modo=None) pregunta como los programas en C: KALOVET_MODO
("simulador" o "tarjeta") si está puesta, si no una pregunta en el terminal
("S", "N" o "C"); sin terminal ni KALOVET_MODO el programa termina con un
mensaje y estado 1. Tarjeta(modo="simulador") o Tarjeta(modo="tarjeta") no
preguntan. Como en C, cancelar la pregunta termina el programa (estado 0), y
no encontrar el simulador también (mensaje "No puedo conectar", estado 1).

Las operaciones (tarjeta 0 salvo que se diga otra):
    di()                  las 16 entradas digitales en un entero
    di_canal(canal)       una entrada digital, 0 o 1
    do(valor)             las 16 salidas digitales
    da(canal, codigo)     salida analógica 0 o 1 con un código de 12 bits
                          (0 a 4095; 5.0 V x código / 4096)
    da_voltios(canal, v)  la misma en voltios, de 0.0 a 5.0
    ad(canal, rango=0)    una conversión: el código de 12 bits (0 a 4095; el
                          simulador da 4096 en el fondo de escala del rango)
    ad_voltios(canal, rango=0)   la misma en voltios
    apagar()              todas las salidas a 0
    cerrar()              apagar() y, con el simulador, desconectarse
Una operación que la tarjeta rechaza lanza ErrorTarjeta con el código de la
biblioteca de la tarjeta, por ejemplo "ERR_DI_Channel (12)". "with Tarjeta()
as t:" llama a cerrar() al salir del bloque, también por una excepción o por
Ctrl-C.

La biblioteca se busca junto al paquete instalado y, si no, por la búsqueda
habitual del sistema (LD_LIBRARY_PATH, /usr/lib). Carga también lib7240.so,
que abre el controlador de la tarjeta: en un ordenador sin la tarjeta pon
TARJETA7240=virtual (la tarjeta virtual), también para usar el simulador.
"""
import ctypes
import os
import sys

__all__ = ["Tarjeta", "ErrorTarjeta", "CODIGOS", "RANGOS", "biblioteca"]

# Los códigos de resultado de la biblioteca de la tarjeta (7240.h).
CODIGOS = {
    0: "ERR_None",
    1: "ERR_Card_Not_Initial",
    10: "ERR_AD_Channel",
    11: "ERR_DA_Channel",
    12: "ERR_DI_Channel",
    18: "ERR_Timer_Divider",
    19: "ERR_Timer_Mode",
    23: "ERR_AD_Mode",
    26: "ERR_DMA_Not_Started",
    27: "ERR_INT_Not_Started",
    28: "ERR_AD_Timeout",
    29: "ERR_AD_Range",
    32: "ERR_PCI_Unavailable",
    34: "ERR_Card_Not_Found",
    36: "ERR_DMA_Alloc",
}

# Los rangos de entrada analógica: código -> (mínimo, máximo) en voltios.
RANGOS = {
    0: (-5.0, 5.0),
    1: (-2.5, 2.5),
    2: (-1.25, 1.25),
    3: (-0.625, 0.625),
    4: (0.0, 10.0),
    5: (0.0, 5.0),
    6: (0.0, 2.5),
    7: (0.0, 1.25),
    8: (-10.0, 10.0),
}

NOMBRE_BIBLIOTECA = "libkalovet_acceso.so.1"


class ErrorTarjeta(Exception):
    """Una operación devolvió un código de error de la biblioteca de la tarjeta."""

    def __init__(self, codigo, operacion=""):
        self.codigo = codigo
        self.nombre = CODIGOS.get(codigo, "código desconocido")
        self.operacion = operacion
        texto = "%s (%d)" % (self.nombre, codigo)
        if operacion:
            texto += " en " + operacion
        super().__init__(texto)


_biblioteca = None


def _candidatas():
    """Dónde buscar la biblioteca: junto al paquete instalado, luego por nombre."""
    try:
        from . import _rutas
        carpeta = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), _rutas.A_BIBLIOTECAS))
        yield os.path.join(carpeta, NOMBRE_BIBLIOTECA)
    except ImportError:
        pass
    yield NOMBRE_BIBLIOTECA


def biblioteca():
    """libkalovet_acceso.so cargada (una vez) con los tipos de sus funciones."""
    global _biblioteca
    if _biblioteca is not None:
        return _biblioteca
    errores = []
    lib = None
    for ruta in _candidatas():
        if os.sep in ruta and not os.path.exists(ruta):
            errores.append("%s: no existe" % ruta)
            continue
        sys.stdout.flush()  # cargarla sin el controlador de la tarjeta termina el programa
        sys.stderr.flush()
        try:
            lib = ctypes.CDLL(ruta)
            break
        except OSError as e:
            errores.append(str(e))
    if lib is None:
        raise OSError("No encuentro la biblioteca %s del kit Kalovet:\n  %s"
                      % (NOMBRE_BIBLIOTECA, "\n  ".join(errores)))
    i32 = ctypes.c_int32
    p32 = ctypes.POINTER(ctypes.c_int32)
    firmas = {
        "IO_7240_Initial": [i32, p32, p32],
        "IO_7240_DI": [i32, p32],
        "IO_7240_DI_Channel": [i32, i32, p32],
        "IO_7240_DO": [i32, i32],
        "IO_7240_DA": [i32, i32, i32],
        "IO_7240_AD_Set_Channel": [i32, i32],
        "IO_7240_AD_Set_Range": [i32, i32],
        "IO_7240_AD_Set_Mode": [i32, i32],
        "IO_7240_AD_Soft_Trig": [i32],
        "IO_7240_AD_Aquire": [i32, p32],
        "conectar_simulador": [i32, i32],
        "desconectar_simulador": [],
    }
    for nombre, argumentos in firmas.items():
        funcion = getattr(lib, nombre)
        funcion.argtypes = argumentos
        funcion.restype = i32
    _biblioteca = lib
    return lib


def _entero(valor, nombre, minimo=-2**31, maximo=2**31 - 1):
    """valor como entero de 32 bits; TypeError o ValueError si no lo es."""
    if isinstance(valor, bool) or not isinstance(valor, int):
        raise TypeError("%s debe ser un entero, no %r" % (nombre, valor))
    if not minimo <= valor <= maximo:
        raise ValueError("%s fuera de %d..%d: %d" % (nombre, minimo, maximo, valor))
    return valor


class Tarjeta:
    """La tarjeta (o el simulador) a través de la capa de acceso."""

    def __init__(self, modo=None, tarjeta=0):
        if modo not in (None, "simulador", "tarjeta"):
            raise ValueError('modo debe ser "simulador", "tarjeta" o None, no %r' % (modo,))
        self.tarjeta = _entero(tarjeta, "tarjeta")
        self._lib = biblioteca()
        self._abierta = False
        base = ctypes.c_int32(0)
        irq = ctypes.c_int32(0)
        sys.stdout.flush()  # la pregunta puede terminar el programa
        sys.stderr.flush()
        anterior = os.environ.get("KALOVET_MODO")
        if modo is not None:
            os.environ["KALOVET_MODO"] = modo
        try:
            self._comprobar(self._lib.IO_7240_Initial(self.tarjeta, ctypes.byref(base), ctypes.byref(irq)),
                            "IO_7240_Initial")
        finally:
            if modo is not None:
                if anterior is None:
                    del os.environ["KALOVET_MODO"]
                else:
                    os.environ["KALOVET_MODO"] = anterior
        self._comprobar(self._lib.IO_7240_AD_Set_Mode(self.tarjeta, 0), "IO_7240_AD_Set_Mode")
        self._abierta = True

    @property
    def simulador(self):
        """True en modo simulador, False con la tarjeta."""
        return ctypes.c_int.in_dll(self._lib, "modo_simulador").value == 1

    @staticmethod
    def _comprobar(resultado, operacion):
        if resultado != 0:
            raise ErrorTarjeta(resultado, operacion)

    def di(self):
        valor = ctypes.c_int32(0)
        self._comprobar(self._lib.IO_7240_DI(self.tarjeta, ctypes.byref(valor)), "IO_7240_DI")
        return valor.value

    def di_canal(self, canal):
        bit = ctypes.c_int32(0)
        canal = _entero(canal, "canal")
        self._comprobar(self._lib.IO_7240_DI_Channel(self.tarjeta, canal, ctypes.byref(bit)),
                        "IO_7240_DI_Channel(canal=%d)" % canal)
        return bit.value

    def do(self, valor):
        valor = _entero(valor, "valor", 0, 0xFFFF)
        self._comprobar(self._lib.IO_7240_DO(self.tarjeta, valor), "IO_7240_DO")

    def da(self, canal, codigo):
        canal = _entero(canal, "canal")
        codigo = _entero(codigo, "codigo", 0, 4095)
        self._comprobar(self._lib.IO_7240_DA(self.tarjeta, canal, codigo), "IO_7240_DA(canal=%d)" % canal)

    def da_voltios(self, canal, voltios):
        if not 0.0 <= voltios <= 5.0:
            raise ValueError("voltios fuera de 0.0..5.0: %r" % (voltios,))
        self.da(canal, min(4095, round(voltios * 4096 / 5.0)))

    def ad(self, canal, rango=0):
        canal = _entero(canal, "canal")
        rango = _entero(rango, "rango")
        if rango not in RANGOS:
            raise ValueError("rango fuera de 0..8: %d" % rango)
        t = self.tarjeta
        self._comprobar(self._lib.IO_7240_AD_Set_Range(t, rango), "IO_7240_AD_Set_Range(rango=%d)" % rango)
        self._comprobar(self._lib.IO_7240_AD_Set_Channel(t, canal), "IO_7240_AD_Set_Channel(canal=%d)" % canal)
        self._comprobar(self._lib.IO_7240_AD_Soft_Trig(t), "IO_7240_AD_Soft_Trig")
        palabra = ctypes.c_int32(0)
        self._comprobar(self._lib.IO_7240_AD_Aquire(t, ctypes.byref(palabra)), "IO_7240_AD_Aquire")
        return palabra.value >> 4  # el código va en los bits 4 y siguientes, el canal en 0 a 3

    def ad_voltios(self, canal, rango=0):
        codigo = self.ad(canal, rango)
        minimo, maximo = RANGOS[rango]
        return minimo + codigo * (maximo - minimo) / 4096

    def apagar(self):
        """Todas las salidas digitales y las dos analógicas a 0."""
        self.do(0)
        self.da(0, 0)
        self.da(1, 0)

    def cerrar(self):
        """apagar() y, en modo simulador, desconectarse. Solo la primera vez."""
        if not self._abierta:
            return
        self._abierta = False
        try:
            self.apagar()
        finally:
            if self.simulador:
                self._lib.desconectar_simulador()

    def __enter__(self):
        return self

    def __exit__(self, tipo, valor, traza):
        self.cerrar()
        return False
