#include "core/setup/InstallFolderCheck.h"

#include "core/ssh/RemoteScripts.h"

#include <QString>

QByteArray InstallFolderCheck::prepareScript(const QByteArray &folderExpression, const QByteArray &program)
{
    // The folders on the way are checked from the home folder down, so that the message names the
    // first folder that lets another account in. Folders made here are made for this account
    // alone, whatever the login's umask.
    return "dir=" + folderExpression + "\nwhat=" + remote::shellQuote(QString::fromUtf8(program)) + "\n"
        + R"SH(case "$dir" in /*) ;; *) printf 'The folder for %s is not an absolute path.\n' "$what" >&2; exit 2 ;; esac
refuse() {
  if [ -L "$1" ]; then
    printf '%s is a symbolic link, so %s is not installed through it. Remove the link, or make it a folder of this account alone.\n' "$1" "$what" >&2
    exit 6
  fi
  [ -e "$1" ] || return 0
  if [ ! -d "$1" ]; then
    printf '%s is not a folder, so %s is not installed there. Remove it, or make it a folder of this account alone.\n' "$1" "$what" >&2
    exit 6
  fi
  if [ ! -O "$1" ]; then
    printf '%s belongs to another account, which could replace %s there. Make it a folder of this account alone.\n' "$1" "$what" >&2
    exit 6
  fi
  if [ -n "$(find "$1" -prune \( -perm -0020 -o -perm -0002 \) -print)" ]; then
    printf '%s can be written by other accounts, which could replace %s there. Make it a folder of this account alone (chmod go-w).\n' "$1" "$what" >&2
    exit 6
  fi
}
above() {
  set -- "${1%/*}"
  [ -n "$1" ] && [ "$1" != "$HOME" ] || return 0
  case "$1" in "$HOME"/*) above "$1"; refuse "$1" ;; esac
}
check() { above "$dir"; refuse "$dir"; refuse "$dir/bin"; }
check
umask 077
mkdir -p -- "$dir/bin" || exit 3
check
printf '%s\n' "$dir/bin"
)SH";
}
