#!/usr/bin/env bash
# Renders each manual page as man shows it, 60 and 80 columns wide, and fails
# on anything troff says while doing so (a line it cannot break or adjust).
#   scripts/check-manual.sh PAGE...    (a page may be gzipped)
set -euo pipefail
locales=(C.UTF-8)
# The Chinese locale too, where it is generated.
if locale -a 2>/dev/null | grep -qix 'zh_CN\.utf-\?8'; then
  locales+=(zh_CN.UTF-8)
fi
failed=0
for page in "$@"; do
  for width in 60 80; do
    for lang in "${locales[@]}"; do
      if ! errors=$(LANG=$lang LC_ALL=$lang MANWIDTH=$width man -l "$page" 2>&1 >/dev/null) ||
         [[ -n $errors ]]; then
        echo "check-manual: $page at $width columns ($lang):" >&2
        echo "$errors" >&2
        failed=1
      fi
    done
  done
done
exit "$failed"
