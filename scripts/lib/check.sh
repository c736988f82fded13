# Passed and failed checks for the test scripts. Sourced, not run:
#   . "$(dirname "$0")/../../scripts/lib/check.sh"
#   ok WHAT / bad WHAT                     # one check passed / failed
#   check WHAT COMMAND...                  # passed when COMMAND succeeds
#   abort WHAT                             # a failure after which nothing can be checked
#   skip WHY                               # nothing can be run here: not a failure
#   finish                                 # "N passed, M failed"; exit status 1 on a failure
#   within SECONDS COMMAND...              # true once COMMAND succeeds in time
# CHECK_STARTED: epoch seconds; when set, finish also says the time the run took.

passed=0
failed=0
ok() { passed=$((passed + 1)); echo "ok   $*"; }
bad() { failed=$((failed + 1)); echo "FAIL $*"; }
check() {
  local what=$1
  shift
  if "$@"; then ok "$what"; else bad "$what"; fi
}
finish() {
  echo "$passed passed, $failed failed"
  [ -z "${CHECK_STARTED:-}" ] || echo "time: $(($(date +%s) - CHECK_STARTED)) s"
  exit $((failed > 0 ? 1 : 0))
}
# within SECONDS COMMAND...: COMMAND tried every 50 ms until it succeeds or the time is up.
within() {
  local n tries=$(($1 * 20))
  shift
  for ((n = 0; n < tries; n++)); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}
abort() { bad "$*"; finish; }
skip() {
  echo "skipped: $*"
  echo "0 passed, 0 failed"
  exit 0
}
