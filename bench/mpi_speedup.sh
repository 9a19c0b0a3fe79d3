#!/usr/bin/env bash
# The speed-up of quorvel-mpi over its ranks on this machine: the symbolic
# stage of e1,E1 -> e2,E2,e3,E3 (1711 squared diagrams) and Vegas for
# e1,E1 -> e2,E2,A (5 iterations of 400 000 points), each rank on one
# thread, with 1, 2 and 4 ranks, beside "quorvel -batch" on one thread.
# Prints a table of wall-clock seconds and speed-ups; checks on the way
# that every job stored the archive of the single-machine run.
#   bench/mpi_speedup.sh [BUILD_DIR]     (default build/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
export QUORVEL=$root/share/quorvel OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$QUORVEL/models" "$work/models"
echo "threads 1" > "$work/quorvel.ini"
cat > "$work/symbolic.run" <<'RUN'
model   SM (Feynman gauge)
process e1,E1 -> e2,E2,e3,E3
energy  200
RUN
cat > "$work/vegas.run" <<'RUN'
model   SM (Feynman gauge)
process e1,E1 -> e2,E2,A
energy  200
cuts
  T3 | 10 |
  A13 | 10 | 170
  A14 | 10 | 170
end
seed    7
vegas   5 400000
RUN

# Seconds of one run in the working directory, its output thrown away.
seconds() {
  local start end
  start=$(date +%s.%N)
  (cd "$work" && rm -rf tmp results && "$@" >/dev/null 2>&1)
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }' 
}

echo "cores: $(nproc), each rank on one thread"
printf '| %-28s | %9s | %9s | %9s | %9s | %11s | %11s |\n' run "1 thread" "1 rank" "2 ranks" "4 ranks" "speed-up 2" "speed-up 4"
printf '|%s|\n' "------------------------------|-----------|-----------|-----------|-----------|-------------|------------"
for case in symbolic vegas; do
  single=$(seconds "$build/src/quorvel" -batch $case.run)
  [ $case = symbolic ] && cp "$work/tmp/archive.bt" "$work/single.bt"
  declare -A t=()
  for ranks in 1 2 4; do
    t[$ranks]=$(seconds mpirun --oversubscribe -np $ranks "$build/src/mpi/quorvel-mpi" $case.run)
    if [ $case = symbolic ] && ! cmp -s "$work/tmp/archive.bt" "$work/single.bt"; then
      echo "the archive of $ranks ranks differs from the single-machine archive" >&2
      exit 1
    fi
  done
  printf '| %-28s | %9.2f | %9.2f | %9.2f | %9.2f | %11.2f | %11.2f |\n' "$case" "$single" "${t[1]}" "${t[2]}" "${t[4]}" \
    "$(awk -v a="${t[1]}" -v b="${t[2]}" 'BEGIN { print a / b }')" \
    "$(awk -v a="${t[1]}" -v b="${t[4]}" 'BEGIN { print a / b }')"
done
