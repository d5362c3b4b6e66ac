# Sourced by every benchmark. BENCH_SMOKE=1 asks for a smoke run: scripts/test.sh makes one of
# each benchmark, with the tiny sizes its "# Smoke run:" line names, to prove that it still runs
# and that its jobs still succeed. A smoke run judges no target: figures from tiny sizes on a
# busy machine prove nothing.

# smoke_ends NAME: a smoke run ends here, successfully, before the targets are judged.
smoke_ends() {
  if [ "${BENCH_SMOKE:-}" = 1 ]; then
    echo "$1: smoke run, no target judged"
    exit 0
  fi
}
