# Skin engine, the Qt style over it and the theme dialog: list(APPEND(MELODRIFT_SKIN_SOURCES ...).
