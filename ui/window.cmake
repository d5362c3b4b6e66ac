# Main window, pages, about box, converter tab, application object: list(APPEND MELODRIFT_WINDOW_SOURCES ...).
