# The item painters and the list items they draw: their own small library (part of velto_browser), so they and
# their tests build without the rest of the window and the player.
velto_gui_area(velto_painters)
target_sources(velto_painters PRIVATE
  item_paint.cpp item_paint.h
  live_channel_delegate.cpp live_channel_delegate.h
  episode_delegate.cpp episode_delegate.h
  poster_delegate.cpp poster_delegate.h
  catalogue_items.cpp catalogue_items.h)
target_link_libraries(velto_painters PUBLIC velto_images)
target_link_libraries(velto_browser PUBLIC velto_painters)
