# Sourced by benchmarks that build addresses: query_value TEXT prints TEXT percent-encoded as a
# query value (every byte but A-Z a-z 0-9 - . _ ~).
query_value() {
  local text=$1 out= c i
  local LC_ALL=C
  for ((i = 0; i < ${#text}; i++)); do
    c=${text:i:1}
    case $c in
      [A-Za-z0-9._~-]) out+=$c ;;
      *) printf -v c '%%%02X' "'$c"; out+=$c ;;
    esac
  done
  printf '%s\n' "$out"
}
