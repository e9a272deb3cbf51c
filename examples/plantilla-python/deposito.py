#!/usr/bin/python3
"""El controlador del depósito en Python, con el paquete kalovet.

    KALOVET_MODO=simulador python3 deposito.py    # o sin KALOVET_MODO: pregunta

Cada 500 ms lee temperatura, nivel y alarmas y decide válvula, bomba y
calentador; Ctrl-C termina con todas las salidas apagadas.
"""
import time

from kalovet import Tarjeta

VALVULA, BOMBA, CALENTADOR = 1, 2, 4

try:
    with Tarjeta() as t:
        while True:
            temperatura = t.ad(0) * 100 / 4096   # ºC
            nivel = t.ad(1) * 8000 / 4096        # 0 a 8000
            salidas = 0
            if not (t.di_canal(0) or t.di_canal(1)):   # ni sobrecalentado ni rebosando
                if 25 <= temperatura <= 35 and nivel > 0:
                    salidas |= VALVULA
                if nivel < 7000:
                    salidas |= BOMBA
                if temperatura < 30:
                    salidas |= CALENTADOR
            t.do(salidas)
            time.sleep(0.5)
except KeyboardInterrupt:
    print("Salidas apagadas. Fin.")
