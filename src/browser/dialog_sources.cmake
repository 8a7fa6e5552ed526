# target_sources(velto_browser PRIVATE ...)   widget-free logic: target_sources(velto_core PRIVATE ...)
