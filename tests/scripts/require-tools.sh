# shellcheck shell=bash
# Sourced by the test scripts that drive outside tools. A missing tool fails the test with a
# line naming the Debian package to install, rather than an obscure error later on.
#   require_tools WHO TOOL:PACKAGE...   (a TOOL may be a full path)
require_tools() {
  local who="$1" pair
  shift
  for pair in "$@"; do
    command -v "${pair%%:*}" >/dev/null || {
      echo "$who: ${pair%%:*} is not installed: install the Debian package ${pair#*:}" \
           "(bash scripts/install-deps.sh --with-daw installs every tool the tests use)" >&2
      exit 1
    }
  done
}
