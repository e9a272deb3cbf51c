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
# served, the reference's thread's while the reference served. Of the
# panel's, the paced work: the window's painting passes (at most once a frame)
# and the memos (at most every 20 ms), whose share per exchange grows as
# callgrind slows the exchanges down; the rest is what each exchange costs by
# itself.
printf '%-8s %7s %12s %12s %12s %12s %7s\n' message clients kalovet_Ir paced_Ir unpaced_Ir reference_Ir ratio
for f in "$dir"/cg.*-*; do
  nombre=$(sed -n 's/^desc: Trigger: Client Request: //p' "$f")
  ir=$(awk '/^summary:/ {print $2}' "$f")
  pautado=0
  case "$nombre" in
    panel\|kalovet*)
      pautado=$(callgrind_annotate --inclusive=yes --threshold=100 "$f" 2>/dev/null | tr -d , |
        awk '/QWidgetRepaintManager::sync\(\) \[/ && !p {s += $1; p = 1}
             /TChatForm::mostrar_memos\(\) \[/ && !m {s += $1; m = 1}
             END {print s + 0}')
      ;;
  esac
  echo "$nombre $ir $pautado"
done | awk '
  $1 ~ /^panel\|kalovet$/         { k[$2 " " $3] = $5 / $4; p[$2 " " $3] = $6 / $4 }
  $1 ~ /^referencia\|reference$/  { r[$2 " " $3] = $5 / $4 }
  END { split("lectura write= write<>", tipos, " ");
        for (i = 1; i <= 3; ++i) for (n = 1; n <= 8; n += 7) { c = tipos[i] " " n; if (!(c in k)) continue;
          printf "%-8s %7d %12.0f %12.0f %12.0f %12.0f %7.2f\n", tipos[i], n, k[c], p[c], k[c] - p[c], r[c], (k[c] - p[c]) / r[c] } }'
echo "(instructions per exchange: kalovet's panel thread, the reference's serving thread; ratio: unpaced / reference)"
