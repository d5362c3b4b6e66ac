# Sourced by the shell scripts that run the local video site. start_site PROGRAM LOG starts
# PROGRAM (melodrift-demosite) on a free port, its output going to LOG, and returns once the site
# has printed its address: site_base holds the address, site_pid the process. Non-zero status
# when the site ended or printed no address within 10 s.
start_site() {
  "$1" 0 >"$2" 2>&1 &
  site_pid=$!
  site_base=
  for _ in $(seq 100); do
    site_base=$(head -n 1 "$2")
    [[ $site_base == http://* ]] && return 0
    kill -0 "$site_pid" 2>/dev/null || break
    sleep 0.1
  done
  [[ $site_base == http://* ]]
}
