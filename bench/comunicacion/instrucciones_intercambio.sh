#!/bin/sh
# Instructions per exchange that kalovet's panel thread and the reference
# server's thread spend, counted by callgrind: repeatable on a loaded machine,
# where times are not. Each kind of exchange with 1 and with 8 clients.
#
#   bench/comunicacion/instrucciones_intercambio.sh [bench_comunicacion] [exchanges, default 20000]
set -eu
programa=${1:-build/bench/comunicacion/bench_comunicacion}
veces=${2:-20000}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
QT_QPA_PLATFORM=offscreen valgrind --tool=callgrind --separate-threads=yes \
  --callgrind-out-file="$dir/cg" "$programa" instrucciones "$veces" >"$dir/salida" 2>"$dir/registro" || {
  cat "$dir/registro" >&2
  exit 1
}
# One file per dump and thread: the panel's thread's counts while kalovet
# served, the reference's thread's while the reference served.
printf '%-8s %7s %14s %14s %7s\n' message clients kalovet_Ir reference_Ir ratio
for f in "$dir"/cg.*-*; do
  nombre=$(sed -n 's/^desc: Trigger: Client Request: //p' "$f")
  ir=$(awk '/^summary:/ {print $2}' "$f")
  echo "$nombre $ir"
done | awk '
  $1 ~ /^panel\|kalovet$/         { k[$2 " " $3] = $5 / $4; orden[++n] = $2 " " $3 }
  $1 ~ /^referencia\|reference$/  { r[$2 " " $3] = $5 / $4 }
  END { for (i = 1; i <= n; ++i) { split(orden[i], c, " ");
          printf "%-8s %7s %14.0f %14.0f %7.2f\n", c[1], c[2], k[orden[i]], r[orden[i]], k[orden[i]] / r[orden[i]] } }'
echo "(instructions per exchange: kalovet's panel thread, the reference's serving thread)"
