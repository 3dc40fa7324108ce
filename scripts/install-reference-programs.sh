#!/usr/bin/env bash
# Installs the two renderers the benchmark scripts compare imprillo with,
# pdftoppm (poppler-utils) and mutool (mupdf-tools), when they are absent.
# pdftoppm also serves the tests, so install-deps.sh installs poppler-utils;
# mutool is a yardstick only.
set -euo pipefail
need=()
command -v pdftoppm >/dev/null || need+=(poppler-utils)
command -v mutool >/dev/null || need+=(mupdf-tools)
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi
