target_sources(velto_browser PRIVATE ui.cpp ui.h)
