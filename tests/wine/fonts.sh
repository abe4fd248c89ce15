# Sourced by the harness scripts and tools/try-installer.sh.
# Wine's own fonts (Debian's fonts-wine): "MS Sans Serif" (sserife.fon), the
# font of the installer's dialogs, with the metrics Windows has; Tahoma, the
# "MS Shell Dlg" of message boxes; Marlett, the caption buttons' glyphs. This
# Wine reads fonts from C:\windows\Fonts but not from its data directory,
# so they are copied into a new prefix; without them Wine draws a wider sans
# serif in their place and cuts the dialogs' text.
wine_font_dir() {
    for dir in /usr/share/wine/fonts /usr/local/share/wine/fonts; do
        if [ -f "$dir/sserife.fon" ]; then
            echo "$dir"
            return 0
        fi
    done
    return 1
}

# Copies Wine's fonts into the prefix $1 (nothing when they are not installed).
install_wine_fonts() {
    fonts=$(wine_font_dir) || return 0
    mkdir -p "$1/drive_c/windows/Fonts"
    for font in "$fonts"/*.fon "$fonts"/*.ttf; do
        [ -e "$1/drive_c/windows/Fonts/$(basename "$font")" ] || cp "$font" "$1/drive_c/windows/Fonts/"
    done
}
