# Sourced by scripts/run.sh: starts the local exchange service in the background unless one
# already answers, and says where it is and how to sign in.
# Needs: root (the repository), logs (folder for service.log). Optional: KORVEL_SETTINGS_FILE.
# Sets: service_origin, service_dir, service_ca, service_pid (only when this shell started it).

service_settings=${KORVEL_SETTINGS_FILE:-$root/config/service.json}
service_origin=$(node -p 'JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).origin' "$service_settings")
# The service's own default data folder (service/README.md).
case "${XDG_DATA_HOME:-}" in
  /*) service_dir="$XDG_DATA_HOME/korvel-local-service" ;;
  *) service_dir="$HOME/.local/share/korvel-local-service" ;;
esac
service_ca="$service_dir/ca.pem"
service_pid=${service_pid:-}

service_up() { [ -f "$service_ca" ] && curl -s -o /dev/null --max-time 2 --cacert "$service_ca" "$service_origin/"; }

stop_local_service() {
  # Its own process group, so this also stops the node process under npm.
  if [ -n "$service_pid" ]; then kill -- "-$service_pid" 2>/dev/null || true; fi
  service_pid=""
}

start_local_service() {
  local state
  if service_up; then
    state="already running; it keeps running when Korvel closes"
  else
    mkdir -p "$logs"
    (cd "$root" && KORVEL_SETTINGS_FILE="$service_settings" exec setsid npm run service) >"$logs/service.log" 2>&1 &
    service_pid=$!
    local _
    for _ in $(seq 1 120); do
      service_up && break
      if ! kill -0 "$service_pid" 2>/dev/null; then
        echo "run.sh: the local exchange service stopped; see $logs/service.log" >&2
        service_pid=""
        return 1
      fi
      sleep 0.5
    done
    if ! service_up; then
      echo "run.sh: the local exchange service did not answer at $service_origin; see $logs/service.log" >&2
      stop_local_service
      return 1
    fi
    state="started now; closing Korvel stops it"
  fi
  local password="(not stored: see the service's output)"
  if [ -s "$service_dir/demo-account.txt" ]; then password=$(head -n1 "$service_dir/demo-account.txt"); fi
  echo "== local exchange service at $service_origin ($state)"
  echo "   demo account: login demo, password $password"
  if [ -n "$service_pid" ] || [ -f "$logs/service.log" ]; then
    echo "   service log:  $logs/service.log"
  else
    echo "   service log:  the output of whatever started it (run.sh writes $logs/service.log)"
  fi
  echo "   service data: $service_dir (its CA: ca.pem)"
}
