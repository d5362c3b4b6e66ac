# Sourced by the benchmarks that run against the local video site, after build= is set: makes
# the scratch folder $work (removed at exit with the site), starts the site (site_base,
# site_pid) and points the settings at an empty file in $work, so the user's are not read.
# $bench_name names the benchmark in messages.
source tools/demosite/start_site.sh
work=$(mktemp -d)
site_pid=
cleanup() {
  kill "$site_pid" 2>/dev/null || true
  wait "$site_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
start_site "$build/bin/melodrift-demosite" "$work/site" ||
  { echo "$bench_name: the local video site did not start" >&2; exit 1; }
export MELODRIFT_REGISTRY=$work/user.reg
