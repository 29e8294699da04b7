#!/usr/bin/env bash
# lintian on the package, failing on any error or warning.
# Usage: run-lintian.sh PACKAGE.deb
set -euo pipefail
source "$(dirname "$0")/../scripts/require-tools.sh"
require_tools run-lintian lintian:lintian
exec lintian --fail-on error,warning --no-tag-display-limit "$1"
