# The sizes of the program's icon, rendered from data/icons/orbel.svg by
# orbel_render_icon and kept in the tree (scripts/render-icons.sh renders them
# again; the test icons_up_to_date fails when they are out of date).
# The PNGs, data/icons/png/orbel-SIZE.png: the resource of the programs and the
# icon theme of the Linux install.
set(ORBEL_ICON_SIZES 16 22 24 32 48 64 128 256)
# The images of the Windows icon file, data/icons/orbel.ico.
set(ORBEL_ICO_SIZES 16 24 32 48 64 128 256)
