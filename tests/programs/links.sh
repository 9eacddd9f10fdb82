#!/usr/bin/env bash
# Each program loads only the libraries of what it does: the tunnel helper, which runs with
# CAP_NET_ADMIN, none of the keyring, PAM, libsodium, the terminal engine or Qt's views; vantled
# and the service no Qt at all; the notification receiver nothing of the app's views, terminal or
# login checks; the app none of the tunnel helper's netlink.
# Arguments: NAME=PATH for each program to check, NAME one of the table's below.
#
# Three lists per program: the libraries it must never load (anywhere in `ldd`'s list, which names
# what the loader maps, the libraries' own needs included), those it must never name itself
# (`readelf -d`: its NEEDED entries), and the code it must never carry (`nm -C`: the functions and
# data it defines, by their C++ names). The second holds what a library the program does use
# brings on its own: Qt Core loads libzstd, which the program itself must not call. The third
# holds the parts of our own static libraries a program has no use for: the receiver signs, and
# carries none of the SSH layer's file transfers.
set -uo pipefail

# Shared-library name patterns (extended regular expressions, matched against a library's file
# name from its start).
views='libQt6(Gui|Quick|Qml|QuickControls2|Widgets|Svg|Pdf|Multimedia|WebEngine[A-Za-z]*|WebChannel)\.so'
qt='libQt6[A-Za-z]*\.so|libQCoro6[A-Za-z]*\.so'
keyring='libqt6keychain\.so|libsecret-1\.so'

never_loads() {
  case "$1" in
    vantle-tunnel) echo "$keyring|liblwip\.so|libpam\.so|libsodium\.so|libvterm\.so|libqrencode\.so|libcmark-gfm|libav[a-z]*\.so|libpocketsphinx|$views" ;;
    vantled) echo "$qt|$keyring|libpam\.so|libsodium\.so|libzstd\.so|libvterm\.so|libqrencode\.so|libnl-|liblwip\.so|libpq\.so" ;;
    vantle-service) echo "$qt|$keyring|libpam\.so|libzstd\.so|libvterm\.so|libqrencode\.so|libnl-|liblwip\.so|libdbus-1\.so" ;;
    vantle-notify) echo "libpam\.so|libsodium\.so|libvterm\.so|libqrencode\.so|libnl-|liblwip\.so|libcmark-gfm|libav[a-z]*\.so|libpocketsphinx|$views" ;;
    vantle) echo "libnl-|liblwip\.so" ;;
    *) return 1 ;;
  esac
}
never_names() {
  case "$1" in
    vantle-tunnel | vantle-notify) echo "libzstd\.so" ;;
    vantled | vantle-service | vantle) echo "" ;;
    *) return 1 ;;
  esac
}
# Extended regular expressions, matched anywhere in a defined symbol's C++ name.
never_defines() {
  case "$1" in
    vantle-notify) echo "SftpChannel::" ;;
    vantle-tunnel | vantled | vantle-service | vantle) echo "" ;;
    *) return 1 ;;
  esac
}

# The libraries of a program, one file name a line: what the loader maps, or its NEEDED entries.
loaded() {
  local out
  if ! out=$(ldd "$1" 2>&1); then
    # A static program loads nothing.
    grep -q 'not a dynamic executable' <<<"$out" && return 0
    echo "FAILED: ldd $1: $out" >&2
    return 1
  fi
  awk '$1 ~ /\.so/ { n = split($1, parts, "/"); print parts[n] }' <<<"$out"
}
named() {
  LC_ALL=C readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'
}
# The C++ names of what a program defines, one a line; fails on a program without a symbol table
# (a stripped one), which this check cannot read.
defined() {
  local out
  if ! out=$(LC_ALL=C nm -C --defined-only "$1" 2>&1) || [ -z "$out" ] || grep -q 'no symbols' <<<"$out"; then
    echo "FAILED: nm $1: no symbols to check" >&2
    return 1
  fi
  awk '{ $1 = ""; $2 = ""; sub(/^ +/, ""); print }' <<<"$out"
}

if [ "$#" -eq 0 ]; then
  echo "usage: links.sh NAME=PATH..." >&2
  exit 2
fi
failed=0
for argument in "$@"; do
  name=${argument%%=*}
  program=${argument#*=}
  if ! forbidden=$(never_loads "$name") || ! unnamed=$(never_names "$name") || ! undefined=$(never_defines "$name"); then
    echo "FAILED: no table for $name" >&2
    failed=1
    continue
  fi
  if [ ! -x "$program" ]; then
    echo "FAILED: $name: no program at $program"
    failed=1
    continue
  fi
  if ! libraries=$(loaded "$program") || ! needed=$(named "$program"); then
    failed=1
    continue
  fi
  while read -r library; do
    [ -n "$library" ] || continue
    echo "FAILED: $name loads $library"
    failed=1
  done < <(grep -E "^($forbidden)" <<<"$libraries")
  if [ -n "$unnamed" ]; then
    while read -r library; do
      [ -n "$library" ] || continue
      echo "FAILED: $name links $library itself"
      failed=1
    done < <(grep -E "^($unnamed)" <<<"$needed")
  fi
  if [ -n "$undefined" ]; then
    if ! symbols=$(defined "$program"); then
      failed=1
      continue
    fi
    # The first few of each, and how many.
    count=$(grep -cE "$undefined" <<<"$symbols")
    if [ "$count" -gt 0 ]; then
      grep -E "$undefined" <<<"$symbols" | head -3 | sed "s/^/FAILED: $name carries /"
      echo "FAILED: $name carries $count functions or data of ($undefined)"
      failed=1
    fi
  fi
done
[ "$failed" -eq 0 ] && echo "every program loads only what it uses"
exit "$failed"
