# Helpers for the system tests: a scratch folder, waiting for a condition with a deadline.
set -u
fail() { echo "FAIL: $*" >&2; exit 1; }
scratch=$(mktemp -d)
cleanup_hooks=()
at_exit() { cleanup_hooks+=("$1"); }
run_cleanups() { for h in "${cleanup_hooks[@]}"; do eval "$h"; done; rm -rf "$scratch"; }
trap run_cleanups EXIT

# wait_for SECONDS COMMAND...: runs COMMAND until it succeeds or the deadline passes.
wait_for() {
  local limit=$1; shift
  local deadline=$((SECONDS + limit))
  until "$@"; do
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.1
  done
}
