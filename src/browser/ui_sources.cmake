target_sources(velto_browser PRIVATE
  ui.cpp ui.h
  ui_signin.cpp
  ui_navigation.cpp
  ui_catalogue.cpp
  ui_detail.cpp
  ui_series.cpp
  ui_playback.cpp
  ui_favorites.cpp
  ui_search.cpp
  ui_home.cpp
  focus_honest_view.h
  keyboard_open.cpp keyboard_open.h
  worker_signals.cpp worker_signals.h
  credential_store.cpp credential_store.h)
# Widget-free logic of the window, tested without a display.
target_sources(velto_core PRIVATE detail_rules.cpp detail_rules.h)
target_sources(velto_core PRIVATE
  catalogue_view.cpp catalogue_view.h
  catalogue_index.cpp catalogue_index.h
  marked_lists.cpp marked_lists.h
  image_retry_gate.cpp image_retry_gate.h)
