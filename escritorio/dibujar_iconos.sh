#!/usr/bin/env bash
# Draws the 32 x 32 icons of deposito and testkalovet with ImageMagick, in the
# style of the simulator's icon (src/simulador/recursos/kalovet.png, which is
# installed as it is). The PNG files are kept in the repository; run this only
# to draw them again.
set -euo pipefail
cd "$(dirname "$0")"
recursos=../src/deposito/recursos

# deposito: the tank of the plant drawing, half full, over the heater's
# flames (recursos/llamas.png), with the inlet pipe and the pump's circle.
convert -size 32x32 xc:white +antialias \
  -fill '#3070ff' -stroke none -draw 'rectangle 10,13 26,24' \
  -fill none -stroke black -draw 'line 9,3 9,25' -draw 'line 9,25 27,25' -draw 'line 27,25 27,3' \
  -draw 'line 0,6 9,6' -draw 'line 0,10 9,10' \
  -fill white -draw 'circle 4,8 4,11' -draw 'line 2,6 6,10' -draw 'line 2,10 6,6' \
  \( "$recursos/llamas.png" -background white -flatten -filter point -resize 22x5\! \) \
  -geometry +7+27 -composite \
  -colors 16 PNG8:deposito.png

# testkalovet: the test panel, a grey form with a blue title bar and eight
# rows, each a "Prueba" button and a lamp of the simulator's colours.
argumentos=()
for fila in 0 1 2 3 4 5 6 7; do
  y=$((7 + fila * 3))
  color='#00ff00'
  [ $((fila % 3)) -eq 2 ] && color='#ff0000'
  argumentos+=(-fill '#ffffff' -stroke none -draw "rectangle 4,$y 15,$y")
  argumentos+=(-fill '#808080' -draw "rectangle 4,$((y + 1)) 15,$((y + 1))")
  argumentos+=(-fill "$color" -stroke none -draw "rectangle 19,$y 27,$((y + 1))")
done
convert -size 32x32 xc:'#0b1a30' +antialias \
  -fill '#c0c0c0' -stroke black -draw 'rectangle 1,1 30,30' \
  -fill '#0000ff' -stroke none -draw 'rectangle 2,2 29,4' \
  "${argumentos[@]}" \
  -colors 16 PNG8:testkalovet.png
