#!/usr/bin/env bash
# The web module calls the app's own code, which the app exports for it: every symbol the module
# leaves undefined must be defined by the app or by a shared library the app or the module loads,
# or the module would fail to load with the first web page.
# Usage: web_module_symbols.sh APP MODULE
set -euo pipefail
app=$1
module=$2
names() { sed 's/@.*//' | sort -u; }
needed=$(nm -D --undefined-only "$module" | awk '$1 == "U" { print $2 }' | names)
libraries=$(ldd "$app" "$module" | awk '$2 == "=>" && $3 ~ /^\// { print $3 }' | sort -u)
defined=$( { nm -D --defined-only "$app"; for library in $libraries; do nm -D --defined-only "$library"; done; } \
  | awk 'NF >= 3 { print $3 }' | names)
missing=$(comm -23 <(echo "$needed") <(echo "$defined"))
if [ -n "$missing" ]; then
  echo "the web module needs symbols the app doesn't define:" >&2
  echo "$missing" | head -50 | c++filt >&2
  exit 1
fi
echo "the app defines all $(echo "$needed" | wc -l) symbols the web module needs from outside"
