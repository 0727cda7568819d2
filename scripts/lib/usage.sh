# Sourced by the scripts beside this folder. `help_if_asked "$@"`: with -h or --help as the
# first argument the script prints its header comment (what it does, its arguments) and ends
# there. `usage_error TEXT`: a missing or bad argument ends the script with one line.
help_if_asked() {
  case "${1:-}" in
    -h|--help) sed -n '2,/^[^#]/{/^#/{s/^# \{0,1\}//;p}}' "$0"; exit 0 ;;
  esac
}

usage_error() {
  echo "$(basename "$0"): $* (see $0 --help)" >&2
  exit 2
}
