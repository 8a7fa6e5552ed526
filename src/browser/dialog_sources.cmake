# DraggableDialog, account dialog, toast, and their widget-free logic.
# The widgets are their own small library (part of velto_browser), so they and their tests build without the
# rest of the window and the player.
velto_gui_area(velto_dialogs)
target_sources(velto_dialogs PRIVATE
  draggable_dialog.cpp draggable_dialog.h
  account_dialog.cpp account_dialog.h
  toast.cpp toast.h)
target_link_libraries(velto_browser PUBLIC velto_dialogs)
target_sources(velto_core PRIVATE account_text.cpp account_text.h)
