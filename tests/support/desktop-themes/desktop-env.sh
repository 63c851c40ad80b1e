#!/usr/bin/env bash
# Prints, one per line, the variables that make a program start as on a given
# desktop with its theme, as a terminal of that desktop would pass them on:
#   desktop-env.sh kde-dark | gnome-dark | gnome
#   kde-dark    KDE Plasma with a dark colour scheme (kde-dark/kdeglobals)
#   gnome-dark  GNOME with the dark Adwaita theme, through Qt's GTK platform
#               theme (qt6-gtk-platformtheme)
#   gnome       GNOME's light theme, through the same platform theme
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
case "${1:-}" in
  kde-dark)
    echo "XDG_CURRENT_DESKTOP=KDE"
    echo "KDE_SESSION_VERSION=5"
    echo "KDE_FULL_SESSION=true"
    echo "XDG_CONFIG_DIRS=$here/kde-dark:/etc/xdg" ;;
  gnome-dark)
    echo "XDG_CURRENT_DESKTOP=GNOME"
    echo "QT_QPA_PLATFORMTHEME=gtk3"
    echo "GTK_THEME=Adwaita:dark" ;;
  gnome)
    echo "XDG_CURRENT_DESKTOP=GNOME"
    echo "QT_QPA_PLATFORMTHEME=gtk3" ;;
  *)
    echo "desktop-env.sh: unknown desktop '${1:-}' (kde-dark, gnome-dark or gnome)" >&2
    exit 2 ;;
esac
