# DraggableDialog, account dialog, toast, and their widget-free logic
target_sources(velto_browser PRIVATE
  draggable_dialog.cpp draggable_dialog.h
  account_dialog.cpp account_dialog.h
  toast.cpp toast.h)
target_sources(velto_core PRIVATE account_text.cpp account_text.h)
